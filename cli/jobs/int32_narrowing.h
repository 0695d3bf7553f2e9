// int64 and uint64 label images (numpy's default integers, and what tifffile
// and scipy write from them) narrowed to the int32 the plug-ins work in:
// kept when every value fits, refused otherwise, naming the first value that
// does not. The plug-ins themselves refuse both classes whatever the values,
// so the labelmex command (for files) and the Python package (for arrays)
// narrow before the call, by this one rule and in these words. Standard C++
// only, so that the Python extension can use it without the command's
// libraries.
#ifndef LABELMEX_CLI_INT32_NARROWING_H
#define LABELMEX_CLI_INT32_NARROWING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace labelmex::jobs::int32_narrowing {

template <typename T>
bool fits(T v)
{
    static_assert(std::is_same<T, int64_t>::value || std::is_same<T, uint64_t>::value, "int64 or uint64");
    if constexpr (std::is_signed<T>::value) {
        return v >= INT32_MIN && v <= INT32_MAX;
    } else {
        return v <= static_cast<T>(INT32_MAX);
    }
}

// "value 4294967296 at row 3, column 2 (1-based) does not fit int32 (2
// pixels in all); labels must lie in -2147483648..2147483647", for the first
// value that does not fit, where `position` says where it lies ("row 3,
// column 2 (1-based)": the command counts as MATLAB does, Python from 0),
// and `count` of them in all.
template <typename T>
std::string refusal(T first, const std::string& position, std::size_t count)
{
    return "value " + std::to_string(first) + " at " + position + " does not fit int32 (" + std::to_string(count) +
           (count == 1 ? " pixel" : " pixels") + " in all); labels must lie in -2147483648..2147483647";
}

}  // namespace labelmex::jobs::int32_narrowing

#endif
