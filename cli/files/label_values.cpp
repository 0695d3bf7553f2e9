/*
 * Picks the element type from the array's class at run time, then converts the one element through
 * label_of; `i` must lie within the array.
 */
#include "label_values.h"

#include "label_conversion.h"
#include "visit_class.h"

namespace labelmex::files::label_values {

int32_t at(const mxArray* a, std::size_t i)
{
    return embedded_host::visit_label_class(
        mxGetClassID(a),
        [&](auto type) {
            using T = typename decltype(type)::type;
            return label_of(static_cast<const T*>(mxGetData(a))[i]);
        },
        [] { return int32_t{0}; });
}

}  // namespace labelmex::files::label_values
