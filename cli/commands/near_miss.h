// Near misses of a name typed on the command line: the names a user most
// likely meant, for "did you mean".
#ifndef LABELMEX_CLI_NEAR_MISS_H
#define LABELMEX_CLI_NEAR_MISS_H

#include <string>
#include <vector>

namespace labelmex::commands::near_miss {

// The edits that turn `a` into `b`: characters inserted, deleted, replaced
// or two neighbours swapped ("fragmnet" is one swap from "fragment"),
// each counting 1, case ignored.
int distance(const std::string& a, const std::string& b);

// The names of `candidates` that `typed` most likely meant, in their
// order: those fewest edits away, when that is at most one edit for every
// three characters typed (at least one); failing that, those that begin
// with what was typed (three characters or more: "--prev") or hold it as a
// word between dashes ("merge"). Leading dashes count on neither side, so
// "--jsn" meets "--json" as "jsn" meets "json". Empty when none is near.
std::vector<std::string> near_misses(const std::string& typed, const std::vector<std::string>& candidates);

// "did you mean fragment-merge?", "did you mean --json or --jobs?", or ""
// when there is none to suggest.
std::string did_you_mean(const std::string& typed, const std::vector<std::string>& candidates);

// "a", "a or b", "a, b or c" (with `last` "or"; "a, b and c" with "and").
std::string listed(const std::vector<std::string>& names, const std::string& last = "or");

}  // namespace labelmex::commands::near_miss

#endif
