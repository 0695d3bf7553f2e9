/*
 * Finds the candidates nearest to a typed name and words them as a question. did_you_mean passes
 * its input to near_misses, which measures the edit distance to each candidate and turns to
 * prefixes and whole words only when that pass gives nothing. Names are compared in lower case
 * without leading dashes, but returned as the candidates spell them.
 */
#include "near_miss.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace labelmex::commands::near_miss {
namespace {

std::string core(const std::string& name)
{
    // For dashes alone find_first_not_of gives npos, which min caps at the length, so substr
    // returns "" instead of throwing.
    std::string out = name.substr(std::min(name.find_first_not_of('-'), name.size()));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Whether `part` is one of the dash-separated words of `name`.
bool is_word_of(const std::string& part, const std::string& name)
{
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('-', start), name.size());
        if (name.compare(start, end - start, part) == 0) return true;
        // Past the last word this makes start exceed the length, which ends the loop.
        start = end + 1;
    }
    return false;
}

}  // namespace

int distance(const std::string& a_typed, const std::string& b_typed)
{
    // Optimal string alignment: the rows of the edit table, the one before
    // the last kept for swaps.
    const std::string a = core(a_typed), b = core(b_typed);
    // Row i needs only two rows above it: last is row i-1 and before is row i-2.
    std::vector<int> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The rows rotate without copying: afterwards last holds the row just filled, and row an
        // old buffer to overwrite.
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

std::vector<std::string> near_misses(const std::string& typed, const std::vector<std::string>& candidates)
{
    const std::string t = core(typed);
    // Without this return, dashes alone would be one edit away from every one-letter name.
    if (t.empty()) return {};
    const int allowed = std::max<int>(1, static_cast<int>(t.size()) / 3);
    int best = allowed + 1;
    std::vector<std::string> nearest;
    for (const std::string& c : candidates) {
        const int d = distance(t, c);
        if (d > best) continue;
        // A strictly nearer name discards those gathered so far; a tie joins them.
        if (d < best) nearest.clear();
        best = d;
        nearest.push_back(c);
    }
    if (!nearest.empty()) return nearest;
    for (const std::string& c : candidates) {
        const std::string name = core(c);
        if ((t.size() >= 3 && name.compare(0, t.size(), t) == 0) || is_word_of(t, name)) nearest.push_back(c);
    }
    return nearest;
}

std::string did_you_mean(const std::string& typed, const std::vector<std::string>& candidates)
{
    const std::vector<std::string> found = near_misses(typed, candidates);
    return found.empty() ? "" : "did you mean " + listed(found) + "?";
}

std::string listed(const std::vector<std::string>& names, const std::string& last)
{
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // k == 0 is tested first, so a single name, first and last at once, gets no joining word.
        out += (k == 0 ? "" : k + 1 == names.size() ? " " + last + " " : ", ") + names[k];
    }
    return out;
}

}  // namespace labelmex::commands::near_miss
