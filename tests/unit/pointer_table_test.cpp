// The ledger's pointer table against a standard map, on seeded random
// inserts and erases: a record lost or kept too long would let a leak or a
// bad free pass unseen.
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "pointer_table.h"

namespace {

TEST(PointerTable, AgreesWithAMapOverRandomInsertsAndErases)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 20; ++round) {
        embedded_host::pointer_table<std::size_t> table;
        std::unordered_map<const void*, std::size_t> expected;
        // Random 16-byte aligned addresses, like heap blocks; few of them
        // in some rounds, many in others, so that probe runs collide, wrap
        // around the end of the table and the table grows.
        const std::uint64_t spread = 16u << (round % 8);
        std::vector<const void*> keys;
        for (std::uint64_t k = 0; k < spread; ++k) {
            keys.push_back(reinterpret_cast<const void*>(0x100000 + 16 * (rng() % (1u << 24))));
        }
        for (int step = 0; step < 5000; ++step) {
            const void* key = keys[rng() % keys.size()];
            const std::size_t value = rng() % 1000;
            if (rng() % 3 != 0) {
                table.insert(key, value);
                expected[key] = value;
            } else {
                std::size_t got = 0;
                const bool erased = table.erase(key, &got);
                const auto found = expected.find(key);
                ASSERT_EQ(erased, found != expected.end()) << "round " << round << " step " << step;
                if (erased) {
                    EXPECT_EQ(got, found->second);
                    expected.erase(found);
                }
            }
            ASSERT_EQ(table.size(), expected.size());
        }
        for (const void* key : keys) EXPECT_EQ(table.contains(key), expected.count(key) == 1);
        std::unordered_map<const void*, std::size_t> drained;
        table.drain([&](void* key, std::size_t value) { drained[key] = value; });
        EXPECT_EQ(drained, expected);
        EXPECT_EQ(table.size(), 0u);
        for (const void* key : keys) EXPECT_FALSE(table.contains(key));
    }
}

}  // namespace
