// The ledger's record of what a call holds: pointers, each with a value,
// in one flat block with open addressing and linear probing. Recording and
// dropping a block or array costs no allocation of its own, which matters
// when a plug-in makes millions of small arrays in one call; the room
// doubles as needed and is kept from call to call.
//
// Pointers are looked up by value only, never dereferenced, so a pointer
// the call does not hold (freed twice, an argument, garbage) is simply not
// found.
#ifndef LABELMEX_HOST_POINTER_TABLE_H
#define LABELMEX_HOST_POINTER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace embedded_host {

template <typename Value>
class pointer_table {
public:
    std::size_t size() const { return count_; }

    // Records `key` (not null) with `value`, replacing what was recorded
    // with it.
    void insert(const void* key, Value value)
    {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(key);
        while (slots_[i].key != nullptr && slots_[i].key != key) i = (i + 1) & mask_;
        if (slots_[i].key == nullptr) ++count_;
        slots_[i] = {key, value};
    }

    bool contains(const void* key) const { return find(key) != npos; }

    // Drops `key`; false when it is not recorded. `value`, when given,
    // receives what was recorded with it.
    bool erase(const void* key, Value* value = nullptr)
    {
        std::size_t i = find(key);
        if (i == npos) return false;
        if (value != nullptr) *value = slots_[i].value;
        // Backward shift: pull later entries of the probe run into the gap,
        // so that no tombstones build up over millions of calls.
        for (std::size_t j = (i + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
            const std::size_t k = home(slots_[j].key);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].key = nullptr;
        --count_;
        return true;
    }

    // Visits every entry, then empties the table. A table that grew very
    // large gives its room back.
    template <typename Visit>
    void drain(Visit visit)
    {
        if (count_ > 0) {
            for (slot& s : slots_) {
                if (s.key == nullptr) continue;
                visit(const_cast<void*>(s.key), s.value);
                s.key = nullptr;
            }
            count_ = 0;
        }
        if (slots_.size() > kept_room) {
            slots_ = std::vector<slot>();
            mask_ = 0;
        }
    }

private:
    struct slot {
        const void* key;
        Value value;
    };
    static constexpr std::size_t npos = ~std::size_t{0};
    static constexpr std::size_t first_room = 64;
    static constexpr std::size_t kept_room = std::size_t{1} << 16;

    std::size_t home(const void* key) const
    {
        // Fibonacci hashing of the address; the low bits are alignment.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    std::size_t find(const void* key) const
    {
        if (count_ == 0) return npos;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return i;
            if (slots_[i].key == nullptr) return npos;
        }
    }

    void grow()
    {
        std::vector<slot> old(slots_.empty() ? first_room : slots_.size() * 2, slot{nullptr, Value{}});
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (const slot& s : old) {
            if (s.key != nullptr) insert(s.key, s.value);
        }
    }

    std::vector<slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace embedded_host

#endif
