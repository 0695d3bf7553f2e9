/*
 * Scans a numpy label image for values that an int32 conversion would alter and for negative
 * labels, and reports one kind with its count and first position. first_misfit picks the element
 * type from the dtype's kind and item size and hands over to scan, which tests each pixel with
 * kept and fills two tallies, of which altered values win.
 */
#include "label_checks.h"

#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "int32_narrowing.h"
#include "label_conversion.h"
#include "strided_source.h"

namespace py = pybind11;

namespace labelmex_python {
namespace {

namespace int32_narrowing = labelmex::jobs::int32_narrowing;

// How many pixels, and the first in row-major order: pixels are visited in
// tiles, so the first is the smallest (row, column) seen.
struct tally {
    std::size_t count = 0;
    std::size_t row = 0;
    std::size_t column = 0;

    void add(std::size_t r, std::size_t c)
    {
        // The count test lets the first pixel in whatever its position, since row and column start
        // at 0 and nothing is smaller. After (5, 0), a later (2, 7) replaces it, but (2, 9) does
        // not.
        if (count++ == 0 || r < row || (r == row && c < column)) {
            row = r;
            column = c;
        }
    }
};

template <typename T>
bool kept(T v)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
        return int32_narrowing::fits(v);
    } else {
        return label_is_exact(v);
    }
}

template <typename T>
misfit_report scan(const strided_source& s, bool negatives_allowed)
{
    tally changed, negative;
    {
        py::gil_scoped_release unlocked;
        for_each_tile(s, [&](std::size_t r, std::size_t c, std::size_t) {
            const T v = element<T>(s, r, c);
            if (!kept(v)) {
                changed.add(r, c);
            } else if constexpr (std::is_signed_v<T>) {
                // Negatives are looked for among kept values, so a float -1.5 is tallied as
                // changed alone.
                if (!negatives_allowed && v < 0) negative.add(r, c);
            }
        });
    }
    misfit_report report;
    const bool wide = std::is_integral_v<T> && sizeof(T) == 8;
    // With 3 altered pixels and 10 negative ones the report gives 3; the negatives surface once no
    // altered value is left.
    const tally& found = changed.count != 0 ? changed : negative;
    if (found.count == 0) return report;
    report.kind = changed.count != 0 ? (wide ? "wide" : "values") : "negative";
    report.count = found.count;
    report.row = found.row;
    report.column = found.column;
    return report;
}

}  // namespace

misfit_report first_misfit(const py::array& a, bool negatives_allowed)
{
    if (a.ndim() != 2) throw py::value_error("first_misfit takes a 2-D array, not " + std::to_string(a.ndim()) + "-D");
    const strided_source s = source_of(a);
    const py::dtype type = a.dtype();
    switch (type.kind()) {
    case 'f':
        if (type.itemsize() == 8) return scan<double>(s, negatives_allowed);
        if (type.itemsize() == 4) return scan<float>(s, negatives_allowed);
        break;
    case 'i':
        if (type.itemsize() == 1) return scan<int8_t>(s, negatives_allowed);
        if (type.itemsize() == 2) return scan<int16_t>(s, negatives_allowed);
        if (type.itemsize() == 4) return scan<int32_t>(s, negatives_allowed);
        if (type.itemsize() == 8) return scan<int64_t>(s, negatives_allowed);
        break;
    case 'u':
        if (type.itemsize() == 1) return scan<uint8_t>(s, negatives_allowed);
        if (type.itemsize() == 2) return scan<uint16_t>(s, negatives_allowed);
        if (type.itemsize() == 4) return scan<uint32_t>(s, negatives_allowed);
        if (type.itemsize() == 8) return scan<uint64_t>(s, negatives_allowed);
        break;
    default: break;
    }
    // A listed kind with an unlisted item size, such as float16, breaks out of the switch and ends
    // here, as bool does.
    throw py::type_error("first_misfit takes a numeric dtype the host takes, not " +
                         type.attr("name").cast<std::string>());
}

}  // namespace labelmex_python
