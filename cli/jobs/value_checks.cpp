/*
 * Label and marker images are scanned here for values that a conversion to int32 would alter or
 * that are negative, and masks are built from non-zero values. Each public function picks the
 * element type at run time through visit_numeric_class and runs a template on it. The checks share
 * one scan that counts the failing pixels and remembers the first, from which the error text is
 * made. Complex, sparse and empty arrays pass through untouched, so the scans can rely on full,
 * real data with at least one row.
 */
#include "value_checks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "file_error.h"
#include "int32_narrowing.h"
#include "label_conversion.h"
#include "visit_class.h"

namespace labelmex::jobs {
namespace {

using embedded_host::array_ptr;

std::string number(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char text[40];
    // Seventeen significant digits tell any two doubles apart, so 2.0000000000000004 is not
    // reported as a plain 2.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string pixels(std::size_t n) { return std::to_string(n) + (n == 1 ? " pixel" : " pixels"); }

// The pixels of `a` whose value fails `fits`: how many, and the first.
struct misfits {
    std::size_t count = 0;
    // Means something only when count is not 0; otherwise it is still index 0, which did not fail.
    std::size_t first = 0;
};

template <typename T, typename Fits>
misfits find_misfits(const mxArray* a, Fits fits)
{
    const auto* d = static_cast<const T*>(mxGetData(a));
    const std::size_t count = mxGetM(a) * mxGetN(a);
    misfits m;
    for (std::size_t i = 0; i < count; ++i) {
        // The count goes up only for a failing value, and its old value of 0 marks the first one.
        // For 1, 2.5, NaN under label_is_exact the result is count 2, first 1.
        if (!fits(d[i]) && m.count++ == 0) m.first = i;
    }
    return m;
}

template <typename T>
void check_values(const std::string& where, const mxArray* a)
{
    const misfits m = find_misfits<T>(a, [](T v) { return label_is_exact(v); });
    if (m.count == 0) return;
    const auto* d = static_cast<const T*>(mxGetData(a));
    const std::size_t bad = m.count, first = m.first;
    // The cast to double is exact for the types checked here, float, double and uint32, so the
    // message shows the value as stored.
    files::fail(where, pixels(bad) + " the conversion to int32 would change (NaN, infinities, fractions or values "
                                           "outside -2147483648..2147483647); the first, at " + position(first, mxGetM(a)) +
                                           " (1-based), holds " + number(static_cast<double>(d[first])) +
                                           "; give --as-host to pass them unchanged, as a MATLAB or Octave call would");
}

template <typename T>
array_ptr narrowed(const std::string& where, const mxArray* a)
{
    const auto* d = static_cast<const T*>(mxGetData(a));
    const std::size_t count = mxGetM(a) * mxGetN(a);
    // All values are tested before the result is allocated, so a refusal never leaves a partly
    // converted image.
    const misfits m = find_misfits<T>(a, [](T v) { return int32_narrowing::fits(v); });
    if (m.count != 0) {
        const std::string at = position(m.first, mxGetM(a)) + " (1-based)";
        files::fail(where, int32_narrowing::refusal(d[m.first], at, m.count));
    }
    array_ptr out = embedded_host::create_array(mxINT32_CLASS, mxGetM(a), mxGetN(a));
    auto* o = static_cast<int32_t*>(mxGetData(out.get()));
    // Every value has passed the fit test by now, so the cast cannot wrap.
    for (std::size_t i = 0; i < count; ++i) o[i] = static_cast<int32_t>(d[i]);
    return out;
}

// NaN counts as non-zero, -0.0 as zero.
template <typename T>
void non_zero(const mxArray* a, mxArray* mask)
{
    const auto* d = static_cast<const T*>(mxGetData(a));
    mxLogical* m = mxGetLogicals(mask);
    const std::size_t count = mxGetM(a) * mxGetN(a);
    for (std::size_t i = 0; i < count; ++i) m[i] = !(d[i] == T(0));
}

template <typename T>
void check_positive(const std::string& where, const mxArray* a)
{
    // Written as a negation so that NaN passes: it is not below 0, and exact_labels is the check
    // that refuses it. -0.0 passes too.
    const misfits m = find_misfits<T>(a, [](T v) { return !(v < 0); });
    if (m.count == 0) return;
    const auto* d = static_cast<const T*>(mxGetData(a));
    files::fail(where, pixels(m.count) + " with a negative label; the first, at " + position(m.first, mxGetM(a)) +
                           " (1-based), holds " + number(static_cast<double>(d[m.first])) +
                           "; labels are positive, and 0 is background");
}

}  // namespace

std::string position(std::size_t i, std::size_t rows)
{
    // Columns are stored one after another, so the remainder gives the row and the quotient the
    // column: index 6 with 5 rows is row 2, column 2. rows must not be 0.
    return "row " + std::to_string(i % rows + 1) + ", column " + std::to_string(i / rows + 1);
}

// Takes the array over and hands back either that same array or, for 64-bit integers, a new int32
// one; the original is then released with the parameter.
array_ptr exact_labels(const std::string& where, array_ptr a)
{
    // Complex, sparse and empty arrays are the plug-ins' to refuse.
    if (mxIsComplex(a.get()) || mxIsSparse(a.get()) || mxIsEmpty(a.get())) return a;
    return embedded_host::visit_numeric_class(
        mxGetClassID(a.get()),
        [&](auto type) -> array_ptr {
            using T = typename decltype(type)::type;
            if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
                return narrowed<T>(where, a.get());
            } else {
                // Only floats and uint32 hold values the conversion changes.
                if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, uint32_t>) {
                    check_values<T>(where, a.get());
                }
                // a is captured by reference, so a plain return would try to copy it; the explicit
                // move passes ownership on.
                return std::move(a);
            }
        },
        [&] { return std::move(a); });
}

void check_positive_labels(const std::string& where, const mxArray* a)
{
    if (mxIsComplex(a) || mxIsSparse(a) || mxIsEmpty(a)) return;
    embedded_host::visit_numeric_class(
        mxGetClassID(a),
        [&](auto type) {
            using T = typename decltype(type)::type;
            // is_signed_v holds for float and double as well, so only unsigned classes, which
            // cannot be negative, skip the scan.
            if constexpr (std::is_signed_v<T>) check_positive<T>(where, a);
        },
        [] {});
}

array_ptr mask_from_values(array_ptr a)
{
    if (mxIsLogical(a.get()) || mxIsSparse(a.get()) || mxIsEmpty(a.get()) || mxIsComplex(a.get())) return a;
    // Made before the class is known to be numeric; if it is not, this mask is dropped and the
    // input itself goes back.
    array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, mxGetM(a.get()), mxGetN(a.get()));
    const bool numeric = embedded_host::visit_numeric_class(
        mxGetClassID(a.get()),
        [&](auto type) {
            non_zero<typename decltype(type)::type>(a.get(), mask.get());
            return true;
        },
        [] { return false; });
    if (!numeric) return a;  // the plug-in refuses it as a mask
    return mask;
}

}  // namespace labelmex::jobs
