// The repair's kernels called directly, outside a plug-in call: each
// rewritten one against the plain code it replaced, transcribed below, on
// seeded random inputs; and what a whole call cannot reach on a test
// machine.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#include "collect_labels.h"
#include "compute_label_boxes.h"
#include "host_api.h"
#include "int32_list.h"
#include "label_runs.h"
#include "piece_reassignment.h"

namespace {

// The label set as first written: each lookup scans the value's bucket.
std::vector<int32_t> plain_collect_labels(const std::vector<int32_t>& values, int32_t buckets)
{
    std::vector<std::vector<int32_t>> set(buckets);
    for (int32_t v : values) {
        if (v == 0) continue;
        std::vector<int32_t>& b = set[v % buckets];
        if (std::find(b.begin(), b.end(), v) == b.end()) b.push_back(v);
    }
    std::vector<int32_t> gathered;
    for (const auto& b : set) gathered.insert(gathered.end(), b.rbegin(), b.rend());
    std::sort(gathered.begin(), gathered.end());
    return gathered;
}

// The boxes as first written: every pixel looked up on its own.
std::vector<int32_t> plain_label_boxes(const std::vector<int32_t>& labels, const std::vector<int32_t>& image,
                                       int32_t M, int32_t N)
{
    const auto n = static_cast<int32_t>(labels.size());
    std::vector<int32_t> rank(labels.back(), 0);
    for (int32_t k = 0; k < n; ++k) rank[labels[k] - 1] = k + 1;
    std::vector<int32_t> boxes(4 * static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        boxes[k] = M;
        boxes[n + k] = 0;
        boxes[2 * n + k] = N;
        boxes[3 * n + k] = 0;
    }
    for (int32_t c = 0; c < N; ++c) {
        for (int32_t r = 0; r < M; ++r) {
            const int32_t v = image[c * M + r];
            if (v == 0) continue;
            const int32_t k = rank[v - 1] - 1;
            boxes[k] = std::min(boxes[k], r);
            boxes[n + k] = std::max(boxes[n + k], r);
            boxes[2 * n + k] = std::min(boxes[2 * n + k], c);
            boxes[3 * n + k] = std::max(boxes[3 * n + k], c);
        }
    }
    return boxes;
}

// The target choice as first written: every label up to the largest walked
// for every piece, a strictly larger count taking over.
void plain_choose_targets(const std::vector<int32_t>& table, int32_t largest, int32_t count, int32_t keep,
                          std::vector<int32_t>& target, std::vector<int32_t>& best)
{
    const std::size_t stride = static_cast<std::size_t>(largest) + 1;
    for (int32_t p = 1; p <= count; ++p) {
        if (p == keep) continue;
        for (int32_t u = 1; u <= largest; ++u) {
            if (table[p * stride + u] > best[p]) {
                best[p] = table[p * stride + u];
                target[p] = u;
            }
        }
    }
}

// Label images with runs down the columns, short or long, few or many
// labels, values small or spread up to 2^31 - 1, some sharing a bucket.
std::vector<int32_t> random_labels(std::mt19937& rng, int32_t M, int32_t N, int32_t kinds, int32_t spread,
                                   int32_t longest_run)
{
    std::uniform_int_distribution<int32_t> kind(0, kinds);
    std::uniform_int_distribution<int32_t> run(1, longest_run);
    std::vector<int32_t> values(kinds + 1, 0);
    std::uniform_int_distribution<int32_t> value(1, spread);
    for (int32_t k = 1; k <= kinds; ++k) values[k] = k % 3 == 0 ? 7 + 113 * (k % 50) : value(rng);
    std::vector<int32_t> image(static_cast<std::size_t>(M) * N);
    for (std::size_t i = 0; i < image.size();) {
        const int32_t v = values[kind(rng)];
        for (int32_t r = run(rng); r > 0 && i < image.size(); --r) image[i++] = v;
    }
    return image;
}

// A run's end found eight values at a time, against the plain scan, from
// every start, in arrays of two values (so that long runs are common) with
// lengths on both sides of a block of eight.
TEST(FragmentMergeKernels, RunEndAgreesWithThePlainScan)
{
    std::mt19937 rng(4411);
    for (int32_t length = 0; length <= 70; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::uniform_int_distribution<int32_t> run(1, 1 + round);
            std::vector<int32_t> values(static_cast<std::size_t>(length));
            const int32_t kinds[2] = {round % 4 == 3 ? -1 : 5, round % 3 == 2 ? std::numeric_limits<int32_t>::max() : 0};
            int32_t which = 0;
            for (int32_t i = 0; i < length;) {
                for (int32_t r = run(rng); r > 0 && i < length; --r) values[i++] = kinds[which];
                which ^= 1;
            }
            for (int32_t from = 0; from <= length; ++from) {
                for (const int32_t v : kinds) {
                    int32_t plain = from;
                    while (plain < length && values[plain] == v) ++plain;
                    EXPECT_EQ(run_end(values.data(), from, length, v), plain)
                        << "length " << length << " from " << from << " value " << v;
                }
            }
        }
    }
}

TEST(FragmentMergeKernels, LabelSetAndBoxesAgreeWithThePlainCode)
{
    std::mt19937 rng(9117);
    struct shape {
        int32_t M, N, kinds, spread;
    };
    const std::vector<shape> shapes = {{1, 40, 3, 9},       {40, 1, 5, 1000},   {17, 23, 30, 200},
                                       {64, 64, 2000, 1 << 20}, {9, 700, 3000, std::numeric_limits<int32_t>::max()},
                                       {200, 200, 20000, 1 << 30}, {5, 5, 0, 1}};
    for (int round = 0; round < 8; ++round) {
        for (const shape& s : shapes) {
            const std::vector<int32_t> image = random_labels(rng, s.M, s.N, s.kinds, s.spread, round % 2 ? 45 : 6);
            const std::vector<int32_t> expected = plain_collect_labels(image, label_set_buckets);
            int32_t n = s.M * s.N;
            int32_t* labels = collect_labels(image.data(), &n, label_set_buckets);
            ASSERT_EQ(n, static_cast<int32_t>(expected.size())) << s.M << "x" << s.N << " round " << round;
            if (n == 0) {
                EXPECT_EQ(labels, nullptr);
                continue;
            }
            const std::vector<int32_t> listed(labels, labels + n);
            EXPECT_EQ(listed, expected) << s.M << "x" << s.N << " round " << round;
            // The rank table follows the largest label: boxes for the
            // images whose tables stay small.
            if (expected.back() <= (1 << 20)) {
                std::vector<int32_t> boxes(4 * static_cast<std::size_t>(n));
                compute_label_boxes(labels, n, boxes.data(), image.data(), s.M, s.N);
                EXPECT_EQ(boxes, plain_label_boxes(expected, image, s.M, s.N)) << s.M << "x" << s.N;
            }
            mxFree(labels);
        }
    }
}

TEST(FragmentMergeKernels, ContactsAndTargetsAgreeWithThePlainCode)
{
    std::mt19937 rng(2203);
    for (int round = 0; round < 300; ++round) {
        // A window of a few pieces of label L in an image of labels 0..largest.
        const int32_t M = 3 + round % 9;
        const int32_t N = 3 + round % 7;
        const int32_t largest = 2 + round % 40;
        const int32_t count = 2 + round % 5;
        const int32_t L = 1 + round % largest;
        std::uniform_int_distribution<int32_t> any_label(0, largest);
        std::uniform_int_distribution<int32_t> piece(0, count);
        std::vector<int32_t> out(static_cast<std::size_t>(M) * N);
        for (int32_t& v : out) v = any_label(rng);
        std::uniform_int_distribution<int32_t> row(0, M - 1);
        std::uniform_int_distribution<int32_t> col(0, N - 1);
        label_window win;
        win.r0 = row(rng);
        win.c0 = col(rng);
        win.h = std::uniform_int_distribution<int32_t>(1, M - win.r0)(rng);
        win.w = std::uniform_int_distribution<int32_t>(1, N - win.c0)(rng);
        const int32_t size = win.h * win.w;
        std::vector<double> components(size);
        std::vector<int32_t> window_values(size);
        for (int32_t j = 0; j < size; ++j) {
            components[j] = piece(rng);
            window_values[j] = components[j] > 0 ? L : any_label(rng);
        }
        const int32_t keep = piece(rng) % count + 1;
        const std::size_t stride = static_cast<std::size_t>(largest) + 1;

        std::vector<int32_t> table((count + 1) * stride, 0);
        int32_list touched;
        int32_list_open(&touched, 4, "touched");
        count_contacts(components.data(), window_values.data(), win, keep, L, out.data(), M, N, table.data(), stride,
                       &touched, "touched");
        std::vector<int32_t> target(count + 1, 0), best(count + 1, 0);
        choose_targets(table.data(), stride, &touched, target.data(), best.data());
        int32_list_close(&touched);

        std::vector<int32_t> plain_target(count + 1, 0), plain_best(count + 1, 0);
        plain_choose_targets(table, largest, count, keep, plain_target, plain_best);
        EXPECT_EQ(target, plain_target) << "round " << round;
        EXPECT_EQ(best, plain_best) << "round " << round;
    }
}

// Address space for a table of int32 counters of which only the entries set
// are ever backed: mapped without reserve, or on Windows reserved whole and
// committed a page at a time.
class sparse_table {
public:
    explicit sparse_table(std::size_t entries) : bytes_(entries * sizeof(int32_t))
    {
#if defined(_WIN32)
        void* area = VirtualAlloc(nullptr, bytes_, MEM_RESERVE, PAGE_NOACCESS);
#else
        void* area = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED) area = nullptr;
#endif
        table_ = static_cast<int32_t*>(area);
    }
    ~sparse_table()
    {
        if (table_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(table_, 0, MEM_RELEASE);
#else
        munmap(table_, bytes_);
#endif
    }
    sparse_table(const sparse_table&) = delete;
    sparse_table& operator=(const sparse_table&) = delete;

    int32_t* entries() const { return table_; }
    // Backs entry k; false when refused.
    bool set(std::size_t k, int32_t value)
    {
#if defined(_WIN32)
        if (VirtualAlloc(table_ + k, sizeof(int32_t), MEM_COMMIT, PAGE_READWRITE) == nullptr) return false;
#endif
        table_[k] = value;
        return true;
    }

private:
    std::size_t bytes_;
    int32_t* table_ = nullptr;
};

// A whole call with a largest label of 2^31 - 1 and a split label needs a
// contact table of 3 x 2^31 counters (24 GiB), more than a test machine
// has; the target choice is run alone on a table of which only the entries
// written and read are ever backed. Its loops once stepped past 2^31 - 1
// (the sanitizer build stops on a signed overflow).
TEST(FragmentMergeKernels, TargetChoiceReachesALargestLabelOf2To31Minus1)
{
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "a 24 GiB mapping under valgrind";
    const int32_t largest = std::numeric_limits<int32_t>::max();
    const int32_t count = 2;
    const std::size_t stride = static_cast<std::size_t>(largest) + 1;
    sparse_table mapped((count + 1) * stride);
    if (mapped.entries() == nullptr) GTEST_SKIP() << "no room for a 24 GiB mapping";
    // Piece 1 touches 7 twice and the largest label three times; piece 2
    // keeps the label.
    ASSERT_TRUE(mapped.set(stride + 7, 2));
    ASSERT_TRUE(mapped.set(stride + largest, 3));
    int32_t pairs[] = {1, 7, 1, largest};
    const int32_list touched = {pairs, 4, 4};
    int32_t target[count + 1] = {};
    int32_t best[count + 1] = {};
    choose_targets(mapped.entries(), stride, &touched, target, best);
    EXPECT_EQ(target[1], largest);
    EXPECT_EQ(best[1], 3);
    EXPECT_EQ(target[2], 0) << "the kept piece is not looked at";
}

}  // namespace

// Labels met in the orders a labeller numbers them (every pixel its own,
// ascending or descending), in steps that give every label the same low
// bits (so that all share the membership index's home within their lines
// of 16 slots), and in a few thousand with every byte in use, so that the
// sort by bytes skips some and moves through all: the list must be the
// plain one whatever the order.
TEST(FragmentMergeKernels, LabelSetListsLabelsMetInOrderOrInEqualSteps)
{
    struct order {
        const char* name;
        int32_t count;
        int64_t first, step;
    };
    const std::vector<order> orders = {
        {"every pixel its own, ascending", 40000, 1, 1},
        {"every pixel its own, descending", 40000, 40000, -1},
        {"in steps of 16", 30000, 16, 16},
        {"in steps of 2^16", 20000, 65536, 65536},
        {"spread over every byte", 5000, 2147483647, -429497},
        {"fewer than the standard sort takes", 1000, 7, 113},
    };
    for (const order& o : orders) {
        std::vector<int32_t> image;
        for (int32_t k = 0; k < o.count; ++k) image.push_back(static_cast<int32_t>(o.first + o.step * k));
        // Each label twice more, later, as runs of a label image would give.
        for (int32_t k = 0; k < 2 * o.count; ++k) image.push_back(image[static_cast<std::size_t>(k) * 7 % o.count]);
        int32_t n = static_cast<int32_t>(image.size());
        int32_t* labels = collect_labels(image.data(), &n, label_set_buckets);
        ASSERT_NE(labels, nullptr) << o.name;
        EXPECT_EQ(std::vector<int32_t>(labels, labels + n), plain_collect_labels(image, label_set_buckets)) << o.name;
        mxFree(labels);
    }
}
