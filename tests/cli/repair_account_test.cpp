// The repair's account told from before and after, against the plug-in on
// the embedded host and the plain reference of the repair, which reports
// every decision as it makes it; and the cleared pieces kept under labels
// of their own.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "flood_fill.h"
#include "host_arrays.h"
#include "reference_kernels.h"
#include "repair_account.h"
#include "tiled_segmentation.h"

namespace {

namespace account = labelmex::jobs::repair_account;
using cli_test::repaired_directly;

struct labels {
    int32_t M = 0, N = 0;
    std::vector<int32_t> values;
    std::string name;
};

// Seeded random labels of few values, which split often, and tiled
// segmentations of nuclei (cuts at tile seams, ids reused far apart,
// specks), one of a single tile row.
std::vector<labels> images()
{
    std::vector<labels> all;
    std::mt19937 random(2026);
    for (int round = 0; round < 6; ++round) {
        labels l{20 + round * 3, 30 - round * 2, {}, "random " + std::to_string(round)};
        l.values.resize(static_cast<std::size_t>(l.M) * l.N);
        for (int32_t& v : l.values) v = random() % 3 == 0 ? 0 : static_cast<int32_t>(random() % (2 + round * 2) + 1);
        all.push_back(l);
    }
    for (const auto& [seed, M, N, nuclei, tile] :
         {std::tuple{1u, 256, 320, 200, 64}, std::tuple{2u, 300, 200, 150, 50}, std::tuple{3u, 40, 500, 60, 32}}) {
        const reference::tiled_image t = reference::tiled_segmentation(seed, M, N, nuclei, tile);
        all.push_back({t.M, t.N, t.labels, "tiled " + std::to_string(seed)});
    }
    return all;
}

std::vector<int32_t> repaired_by_plugin(const labels& l)
{
    std::vector<double> values(l.values.begin(), l.values.end());
    const auto image = test::from_values(mxINT32_CLASS, l.M, l.N, values);
    return test::int32_elements(repaired_directly(image.get()).get());
}

TEST(RepairAccount, EachRowIsTheDecisionThePluginMade)
{
    for (const labels& l : images()) {
        SCOPED_TRACE(l.name);
        std::vector<int32_t> after = repaired_by_plugin(l);
        std::vector<reference::piece_decision> decisions;
        // The reference's decisions are the plug-in's: it gives the same result.
        ASSERT_EQ(reference::repair(l.values, l.M, l.N, &decisions), after);
        std::sort(decisions.begin(), decisions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        const std::vector<int32_t> plugin_result = after;
        const account::account a = account::of(l.values.data(), after.data(), l.M, l.N);
        EXPECT_EQ(after, plugin_result) << "no keep rule, and yet the result changed";
        ASSERT_EQ(a.changes.size(), decisions.size());
        int64_t merged = 0, cleared = 0;
        for (std::size_t k = 0; k < decisions.size(); ++k) {
            const reference::piece_decision& d = decisions[k];
            const account::piece_change& p = a.changes[k];
            EXPECT_EQ(p.label, d.label) << k;
            EXPECT_EQ(p.pixels, d.pixels) << k;
            EXPECT_EQ(p.column * l.M + p.row, d.first) << k;
            EXPECT_EQ(p.new_label, d.target) << k;
            EXPECT_EQ(p.contacts, d.contacts) << k;
            EXPECT_EQ(p.what, d.target == 0 ? account::fate::cleared : account::fate::merged) << k;
            (d.target == 0 ? cleared : merged) += d.pixels;
        }
        // The totals, against a plain count.
        int64_t changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != l.values[i];
        EXPECT_EQ(a.counts.pixels_changed, changed);
        EXPECT_EQ(a.counts.pixels_merged, merged);
        EXPECT_EQ(a.counts.pixels_cleared, cleared);
        EXPECT_EQ(a.counts.pixels_merged + a.counts.pixels_cleared, changed);
        std::vector<int32_t> sizes;
        const std::vector<int32_t> pieces = reference::label_pieces(l.values, l.M, l.N, 4, &sizes);
        std::map<int32_t, int> pieces_of;
        int32_t seen = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i] > seen) ++pieces_of[l.values[i]], seen = pieces[i];
        }
        EXPECT_EQ(a.counts.labels, static_cast<int64_t>(pieces_of.size()));
        EXPECT_EQ(a.counts.split_labels,
                  std::count_if(pieces_of.begin(), pieces_of.end(), [](const auto& e) { return e.second > 1; }));
        EXPECT_GT(a.counts.pieces_merged, 0);
        EXPECT_GT(a.counts.pieces_cleared, 0);
    }
}

TEST(RepairAccount, KeptPiecesGetNewLabelsAndNothingElseChanges)
{
    for (const labels& l : images()) {
        const std::vector<int32_t> repaired = repaired_by_plugin(l);
        const int32_t largest = *std::max_element(l.values.begin(), l.values.end());
        std::vector<int32_t> sizes;
        const std::vector<int32_t> pieces = reference::label_pieces(l.values, l.M, l.N, 4, &sizes);
        for (int32_t least : {1, 3, 12}) {
            SCOPED_TRACE(l.name + ", at least " + std::to_string(least) + " pixels");
            std::vector<int32_t> after = repaired;
            const account::account a = account::of(l.values.data(), after.data(), l.M, l.N, {least, largest + 1});
            // Pixel by pixel: a cleared piece of `least` pixels or more holds a
            // new label, and every other pixel what the repair gave it.
            std::map<int32_t, int32_t> piece_of_new;  // new label -> the input piece that holds it
            for (std::size_t i = 0; i < after.size(); ++i) {
                const bool kept = l.values[i] != 0 && repaired[i] == 0 && sizes[pieces[i]] >= least;
                if (!kept) {
                    EXPECT_EQ(after[i], repaired[i]) << i;
                    continue;
                }
                ASSERT_GT(after[i], largest) << i;
                const auto [at, fresh] = piece_of_new.emplace(after[i], pieces[i]);
                EXPECT_EQ(at->second, pieces[i]) << "new label " << after[i] << " on two pieces";
            }
            // One new label per kept piece, numbered in order of first
            // pixels, each one 4-connected piece of the result.
            std::set<int32_t> pieces_kept;
            for (const auto& [label, piece] : piece_of_new) pieces_kept.insert(piece);
            EXPECT_EQ(pieces_kept.size(), piece_of_new.size());
            std::vector<int32_t> after_sizes;
            const std::vector<int32_t> after_pieces = reference::label_pieces(after, l.M, l.N, 4, &after_sizes);
            std::map<int32_t, std::set<int32_t>> pieces_holding;
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (after[i] > largest) pieces_holding[after[i]].insert(after_pieces[i]);
            }
            for (const auto& [label, held] : pieces_holding) EXPECT_EQ(held.size(), 1u) << "new label " << label;
            int32_t next = largest + 1;
            int64_t kept_pixels = 0;
            for (const account::piece_change& p : a.changes) {
                const int32_t at = p.column * l.M + p.row;
                EXPECT_EQ(after[at], p.new_label);
                if (p.what != account::fate::kept_as_new) continue;
                EXPECT_GE(p.pixels, least);
                EXPECT_EQ(p.new_label, next++);
                EXPECT_EQ(p.contacts, 0);
                kept_pixels += p.pixels;
            }
            EXPECT_EQ(next - largest - 1, static_cast<int32_t>(piece_of_new.size()));
            EXPECT_EQ(a.counts.pieces_kept_as_new, static_cast<int64_t>(piece_of_new.size()));
            EXPECT_EQ(a.counts.pixels_kept_as_new, kept_pixels);
            EXPECT_EQ(a.counts.pixels_merged + a.counts.pixels_cleared + a.counts.pixels_kept_as_new,
                      a.counts.pixels_changed);
            if (least == 1) {
                EXPECT_EQ(a.counts.pieces_cleared, 0);
            }
        }
    }
}

TEST(RepairAccount, EdgesOrderAndTheLabelCeiling)
{
    struct row {
        const char* name;
        std::vector<std::vector<double>> before;  // row by row, as written
        std::vector<account::piece_change> changes;
    };
    using account::fate;
    const std::vector<row> rows = {
        // Every pixel on the outer edge: the second 3 counts no contact.
        {"one row", {{3, 5, 3, 0, 0}}, {{3, 1, 0, 2, fate::cleared, 0, 0}}},
        // Label 1 first: its stray pixel touches 4 and 2 once each and goes
        // to 2, the lower. When 2 comes, its stray pixel touches only that
        // pixel, which holds 2 by then, its own label: it is cleared, where
        // the input's values would have sent it to 1.
        {"later labels see earlier rewrites",
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 0, 4, 4, 0},
          {0, 1, 1, 0, 1, 0, 0},
          {0, 0, 0, 0, 2, 0, 0},
          {0, 2, 2, 0, 0, 0, 0},
          {0, 2, 2, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}},
         {{1, 1, 2, 4, fate::merged, 2, 1}, {2, 1, 3, 4, fate::cleared, 0, 0}}},
    };
    for (const row& r : rows) {
        const auto M = static_cast<int32_t>(r.before.size()), N = static_cast<int32_t>(r.before[0].size());
        std::vector<double> column_major;
        for (int32_t c = 0; c < N; ++c) {
            for (int32_t q = 0; q < M; ++q) column_major.push_back(r.before[q][c]);
        }
        const auto image = test::from_values(mxINT32_CLASS, M, N, column_major);
        const std::vector<int32_t> before = test::int32_elements(image.get());
        std::vector<int32_t> after = test::int32_elements(repaired_directly(image.get()).get());
        const account::account a = account::of(before.data(), after.data(), M, N);
        ASSERT_EQ(a.changes.size(), r.changes.size()) << r.name;
        for (std::size_t k = 0; k < r.changes.size(); ++k) {
            const account::piece_change &p = a.changes[k], &q = r.changes[k];
            EXPECT_EQ(std::tuple(p.label, p.pixels, p.row, p.column, p.what, p.new_label, p.contacts),
                      std::tuple(q.label, q.pixels, q.row, q.column, q.what, q.new_label, q.contacts))
                << r.name << ", row " << k;
        }
    }

    // New labels that would pass the largest int32: refused before any
    // pixel is written.
    const std::vector<int32_t> before = {2147483647, 0, 2147483647, 7, 0, 7};
    const std::vector<int32_t> repaired = {2147483647, 0, 0, 7, 0, 0};
    std::vector<int32_t> after = repaired;
    EXPECT_THROW(account::of(before.data(), after.data(), 1, 6, {1, int64_t{2147483647} + 1}), std::range_error);
    EXPECT_EQ(after, repaired);
    // One below the ceiling, the last new label is the largest int32.
    const account::account a = account::of(before.data(), after.data(), 1, 6, {1, 2147483646});
    EXPECT_EQ(after, (std::vector<int32_t>{2147483647, 0, 2147483646, 7, 0, 2147483647}));
    EXPECT_EQ(a.counts.pieces_kept_as_new, 2);
}

}  // namespace
