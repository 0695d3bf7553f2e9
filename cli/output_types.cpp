/*
 * Chooses the element class in which results are stored and converts arrays to it without letting
 * a value change unnoticed. A class forced by name is looked up; otherwise the values of all pages
 * are scanned to choose between a narrow and a wide class. Conversion then takes each element
 * through double, which holds every value of the eight classes handled here exactly, and stops
 * with an error at the first one the target cannot hold.
 */
#include "output_types.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "file_error.h"
#include "value_checks.h"

namespace labelmex {
namespace {

using embedded_host::array_ptr;

double value_at(const mxArray* a, std::size_t i)
{
    const void* d = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return static_cast<const double*>(d)[i];
    case mxSINGLE_CLASS: return static_cast<const float*>(d)[i];
    case mxINT8_CLASS: return static_cast<const int8_t*>(d)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t*>(d)[i];
    case mxINT16_CLASS: return static_cast<const int16_t*>(d)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t*>(d)[i];
    case mxINT32_CLASS: return static_cast<const int32_t*>(d)[i];
    case mxUINT32_CLASS: return static_cast<const uint32_t*>(d)[i];
    default: return 0;
    }
}

// Writes v as a T and tells whether it survived unchanged. For float, 16777217 rounds to 16777216
// and gives false, though the rounded value has been written; an integer target is left untouched
// on failure. NaN needs its own test because it never compares equal to itself.
template <typename T>
bool store(void* data, std::size_t i, double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        const T t = static_cast<T>(v);
        static_cast<T*>(data)[i] = t;
        return std::isnan(v) || static_cast<double>(t) == v;
    } else {
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. The negated form also turns NaN away, as its comparisons are
        // false. For uint8, 256 fails the range and 3.5 the truncation test.
        if (!(v >= double(std::numeric_limits<T>::min()) && v <= double(std::numeric_limits<T>::max()) && v == std::trunc(v))) {
            return false;
        }
        static_cast<T*>(data)[i] = static_cast<T>(v);
        return true;
    }
}

bool store_as(mxClassID class_id, void* data, std::size_t i, double v)
{
    switch (class_id) {
    case mxDOUBLE_CLASS: return store<double>(data, i, v);
    case mxSINGLE_CLASS: return store<float>(data, i, v);
    case mxINT8_CLASS: return store<int8_t>(data, i, v);
    case mxUINT8_CLASS: return store<uint8_t>(data, i, v);
    case mxINT16_CLASS: return store<int16_t>(data, i, v);
    case mxUINT16_CLASS: return store<uint16_t>(data, i, v);
    case mxINT32_CLASS: return store<int32_t>(data, i, v);
    case mxUINT32_CLASS: return store<uint32_t>(data, i, v);
    default: return false;
    }
}

}  // namespace

const std::vector<std::string>& output_class_names()
{
    // These spellings must match embedded_host::class_name, which output_class compares a forced
    // name with.
    static const std::vector<std::string> names = {"uint8", "int8", "uint16", "int16", "uint32", "int32", "single", "double"};
    return names;
}

// One class serves all pages together, so a single label of 70000 on one page makes every page
// int32 instead of uint16. With no pages or only empty ones, the narrow class is chosen.
mxClassID output_class(result_kind kind, const std::vector<const mxArray*>& pages, const std::string& forced)
{
    if (!forced.empty()) {
        for (mxClassID c : {mxUINT8_CLASS, mxINT8_CLASS, mxUINT16_CLASS, mxINT16_CLASS, mxUINT32_CLASS, mxINT32_CLASS,
                            mxSINGLE_CLASS, mxDOUBLE_CLASS}) {
            if (forced == embedded_host::class_name(c)) return c;
        }
        throw std::invalid_argument("unknown class " + forced);
    }
    bool narrow = true;
    for (const mxArray* a : pages) {
        const std::size_t count = mxGetM(a) * mxGetN(a);
        for (std::size_t i = 0; i < count && narrow; ++i) {
            const double v = value_at(a, i);
            // Below 2^24 = 16777216 in magnitude, single holds every integer exactly; infinities
            // and NaN exist in single too, so they do not force double. A NaN among labels fails
            // both comparisons and counts as not narrow.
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
            char text[40];
            // 17 significant digits identify any double, and the longest such text, 24 characters,
            // fits the buffer.
            std::snprintf(text, sizeof text, "%.17g", v);
            image_files::fail(where, std::string("the value ") + text + " at " + position(i, mxGetM(a)) +
                                         " (1-based) does not fit " + embedded_host::class_name(class_id) +
                                         "; name a class that holds it");
        }
    }
    return out;
}

}  // namespace labelmex
