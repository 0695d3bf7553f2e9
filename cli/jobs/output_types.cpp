/*
 * Chooses the element class for results and converts arrays to it, refusing any value that would
 * change. output_class settles one class for all pages together, by a forced name or by scanning
 * the values; converted then copies pixel by pixel with double in between. The classes in
 * output_class_names all convert to double exactly, so this detour loses nothing by itself.
 */
#include "output_types.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "file_error.h"
#include "value_checks.h"
#include "visit_class.h"

namespace labelmex::jobs {
namespace {

using embedded_host::array_ptr;

// The class id selects the pointer type at run time; an array of a class that visit_label_class
// does not handle reads as 0.
double value_at(const mxArray* a, std::size_t i)
{
    return embedded_host::visit_label_class(
        mxGetClassID(a),
        [&](auto type) -> double { return static_cast<const typename decltype(type)::type*>(mxGetData(a))[i]; },
        [] { return 0.0; });
}

template <typename T>
bool store(void* data, std::size_t i, double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        const T t = static_cast<T>(v);
        static_cast<T*>(data)[i] = t;
        // NaN is unequal to itself, so it needs its own test. 0.5 survives the way to single and
        // back, whereas 0.1 comes back different and is refused.
        return std::isnan(v) || static_cast<double>(t) == v;
    } else {
        // The negated form also refuses NaN, which fails every comparison. The test must precede
        // the cast, which is undefined for a value out of range. For uint8, 255 passes; 256, -1
        // and 2.5 do not.
        if (!(v >= double(std::numeric_limits<T>::min()) && v <= double(std::numeric_limits<T>::max()) && v == std::trunc(v))) {
            return false;
        }
        static_cast<T*>(data)[i] = static_cast<T>(v);
        return true;
    }
}

bool store_as(mxClassID class_id, void* data, std::size_t i, double v)
{
    return embedded_host::visit_label_class(
        class_id, [&](auto type) { return store<typename decltype(type)::type>(data, i, v); }, [] { return false; });
}

}  // namespace

const std::vector<std::string>& output_class_names()
{
    static const std::vector<std::string> names = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "single", "double"};
    return names;
}

mxClassID output_class(result_kind kind, const std::vector<const mxArray*>& pages, const std::string& forced)
{
    if (!forced.empty()) {
        // Keep this list in step with output_class_names, or a name offered there would throw
        // here.
        for (mxClassID c : {mxUINT8_CLASS, mxINT8_CLASS, mxUINT16_CLASS, mxINT16_CLASS, mxUINT32_CLASS, mxINT32_CLASS,
                            mxSINGLE_CLASS, mxDOUBLE_CLASS}) {
            if (forced == embedded_host::class_name(c)) return c;
        }
        throw std::invalid_argument("unknown class " + forced);
    }
    bool narrow = true;
    for (const mxArray* a : pages) {
        const std::size_t count = mxGetM(a) * mxGetN(a);
        // Once one value is too wide, narrow stays false and the remaining pages are not scanned.
        for (std::size_t i = 0; i < count && narrow; ++i) {
            const double v = value_at(a, i);
            // A single 65536 or -1 turns the labels of all pages into int32. For distances,
            // 16777216 itself already asks for double.
            narrow = kind == result_kind::labels ? (v >= 0 && v <= 65535) : (!std::isfinite(v) || std::fabs(v) < 16777216.0);
        }
    }
    if (kind == result_kind::labels) return narrow ? mxUINT16_CLASS : mxINT32_CLASS;
    return narrow ? mxSINGLE_CLASS : mxDOUBLE_CLASS;
}

array_ptr converted(const std::string& where, const mxArray* a, mxClassID class_id)
{
    array_ptr out = embedded_host::create_array(class_id, mxGetM(a), mxGetN(a));
    const std::size_t count = mxGetM(a) * mxGetN(a);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = value_at(a, i);
        if (!store_as(class_id, mxGetData(out.get()), i, v)) {
            // 17 significant digits tell any two doubles apart, and the longest such text fits
            // well within the buffer.
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", v);
            files::fail(where, std::string("the value ") + text + " at " + position(i, mxGetM(a)) +
                                         " (1-based) does not fit " + embedded_host::class_name(class_id) +
                                         "; name a class that holds it");
        }
    }
    return out;
}

}  // namespace labelmex::jobs
