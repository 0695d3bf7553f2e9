// Which values of a numpy label image the plug-ins would not take as they
// are: values their int32 conversion changes (NaN, infinities, fractions,
// values outside int32, uint32 values of 2^31 and above), int64 and uint64
// values the narrowing to int32 cannot keep, and, where the call refuses
// them, negative labels. The package's Python code words the refusal; this
// finds how many there are and the first, fast and without a copy.
#ifndef LABELMEX_PYTHON_LABEL_CHECKS_H
#define LABELMEX_PYTHON_LABEL_CHECKS_H

#include <pybind11/numpy.h>

#include <cstddef>
#include <string>

namespace labelmex_python {

struct misfit_report {
    std::string kind;       // "values", "wide" (int64 or uint64), "negative"; empty when all is well
    std::size_t count = 0;  // pixels of that kind
    std::size_t row = 0;    // the first of them in row-major order (numpy's), 0-based
    std::size_t column = 0;
};

// The first kind of fault `a` (2-D, native byte order, of a numeric dtype
// the host takes: float32, float64, int8 to uint64) holds: values the
// conversion changes ("wide" for int64 and uint64) before negative labels,
// which count only without `negatives_allowed` and among values that are
// kept. Runs without the GIL. TypeError for another dtype, ValueError for
// another number of dimensions.
misfit_report first_misfit(const pybind11::array& a, bool negatives_allowed);

}  // namespace labelmex_python

#endif
