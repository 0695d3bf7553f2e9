/*
 * Computes marker propagation and fragment repair directly from their rules. flood works in place,
 * in whole-image passes that first collect offers and then apply them. repair takes the labels in
 * ascending order, finds each one's pieces in the input image but counts contacts in the output so
 * far, so the result depends on that order.
 */
#include "reference_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "flood_fill.h"

namespace reference {
namespace {
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The propagation rule run the plain way: whole-image passes with every
// neighbour tested by position.
void flood(std::vector<int32_t>& grown, std::vector<double>& distance, const std::vector<unsigned char>& mask,
           int32_t M, int32_t N)
{
    const int32_t count = M * N;
    for (int32_t i = 0; i < count; ++i) {
        // A marker gets 0 and spreads even where the mask is off. Masked pixels that no label
        // reaches keep infinity, unmasked ones NaN.
        distance[i] = grown[i] != 0 ? 0.0 : (mask[i] ? inf : nan);
    }
    for (int32_t pass = 1;; ++pass) {
        // Offers are gathered before any is applied, so a label advances one pixel per pass and
        // the pass number is the distance.
        std::vector<std::pair<int32_t, int32_t>> offers;
        for (int32_t i = 0; i < count; ++i) {
            if (grown[i] != 0 || !mask[i]) continue;
            const int32_t c = i / M;
            const int32_t r = i % M;
            if (c > 0 && grown[i - M] != 0) offers.emplace_back(i, grown[i - M]);
            if (r > 0 && grown[i - 1] != 0) offers.emplace_back(i, grown[i - 1]);
            if (r < M - 1 && grown[i + 1] != 0) offers.emplace_back(i, grown[i + 1]);
            if (c < N - 1 && grown[i + M] != 0) offers.emplace_back(i, grown[i + M]);
        }
        if (offers.empty()) return;
        // Going backwards lets a pixel's first offer be written last and win: left, then above,
        // below, right. With 5 on the left and 9 on the right, 9 is written first and 5 replaces
        // it.
        for (auto it = offers.rbegin(); it != offers.rend(); ++it) {
            grown[it->first] = it->second;
            distance[it->first] = pass;
        }
    }
}

// The repair rule run the plain way over the whole image: pieces by the
// plain flood fill, numbered in column-major order of their first pixel as
// the host's labeller numbers them.
std::vector<int32_t> repair(const std::vector<int32_t>& image, int32_t M, int32_t N,
                            std::vector<piece_decision>* decisions)
{
    std::vector<int32_t> out = image;
    std::vector<int32_t> labels;
    for (int32_t v : image) {
        if (v != 0) labels.push_back(v);
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    for (int32_t L : labels) {
        std::vector<int32_t> of_label(image.size(), 0);
        for (std::size_t i = 0; i < image.size(); ++i) of_label[i] = image[i] == L ? 1 : 0;
        std::vector<int32_t> sizes;
        const std::vector<int32_t> piece = label_pieces(of_label, M, N, 4, &sizes);
        const auto pieces = static_cast<int32_t>(sizes.size() - 1);
        if (pieces <= 1) continue;
        // max_element returns the first maximum, so the lowest-numbered of equal pieces is kept:
        // sizes {0, 4, 7, 7} give keep = 2.
        const int32_t keep = static_cast<int32_t>(std::max_element(sizes.begin() + 1, sizes.end()) - sizes.begin());
        std::vector<std::map<int32_t, int32_t>> contacts(pieces + 1);
        for (int32_t i = 0; i < M * N; ++i) {
            const int32_t p = piece[i], r = i % M, c = i / M;
            // Pixels on the image border count no contacts, which also keeps the four reads below
            // in range.
            if (p == 0 || p == keep || r == 0 || c == 0 || r == M - 1 || c == N - 1) continue;
            // Reading out makes pieces already moved for lower labels count under their new label.
            // A pixel touching u on two sides adds two contacts.
            for (int32_t u : {out[i - M], out[i - 1], out[i + 1], out[i + M]}) {
                if (u > 0 && u != L) ++contacts[p][u];
            }
        }
        std::vector<int32_t> target(pieces + 1, 0), best(pieces + 1, 0);
        for (int32_t p = 1; p <= pieces; ++p) {
            for (auto [u, n] : contacts[p]) {  // ascending u: the lowest of equals
                if (n > best[p]) {
                    best[p] = n;
                    target[p] = u;
                }
            }
        }
        if (decisions != nullptr) {
            std::vector<int32_t> first(pieces + 1, -1);
            // Scanning backwards leaves the lowest index of each piece as the last one written.
            for (int32_t i = M * N - 1; i >= 0; --i) {
                if (piece[i] != 0) first[piece[i]] = i;
            }
            for (int32_t p = 1; p <= pieces; ++p) {
                if (p != keep) decisions->push_back({L, first[p], sizes[p], target[p], best[p]});
            }
        }
        for (int32_t i = 0; i < M * N; ++i) {
            // A piece without contacts still has target 0 and is cleared.
            if (piece[i] != 0 && piece[i] != keep) out[i] = target[piece[i]];
        }
    }
    return out;
}

}  // namespace reference
