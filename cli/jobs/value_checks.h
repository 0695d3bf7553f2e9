// What the command checks in a label or marker image before the plug-in
// sees it. The plug-ins convert every class to int32 as a host call would:
// a NaN marker becomes -2147483648, a uint32 label of 3e9 becomes
// -1294967296, 2.7 becomes 2. From a file that is a silent change of the
// user's data, so the command refuses such values unless asked to behave
// as a host call (--as-host).
#ifndef LABELMEX_CLI_VALUE_CHECKS_H
#define LABELMEX_CLI_VALUE_CHECKS_H

#include <string>

#include "embedded_host.h"

namespace labelmex::jobs {

// Throws files::file_error naming `where` when any value of `a` is
// NaN, infinite, fractional or outside int32, with the number of such
// pixels and the first one's position (row and column, 1-based). int64 and
// uint64 images (numpy's default integers) come back as int32 when every
// value fits, and are refused naming the first that does not. Every other
// image comes back unchanged.
embedded_host::array_ptr exact_labels(const std::string& where, embedded_host::array_ptr a);

// Throws files::file_error naming `where` when any label of `a` is
// negative, with the number of such pixels and the first one's position
// (fragment_merge_mex refuses them naming neither). Meant after
// exact_labels, whose refusals (NaN among them) come first.
void check_positive_labels(const std::string& where, const mxArray* a);

// A mask from a file: true where the value is non-zero (NaN counts as
// non-zero), whatever the class; a logical array is returned as it is.
embedded_host::array_ptr mask_from_values(embedded_host::array_ptr a);

// "row 2, column 5" for column-major index i of an array of `rows` rows.
std::string position(std::size_t i, std::size_t rows);

}  // namespace labelmex::jobs

#endif
