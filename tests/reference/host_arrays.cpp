/*
 * Builds and reads host arrays through double, whatever their class, so that tests need one
 * literal form and one comparison. Writing goes from matrix, which reorders a row-wise literal, to
 * from_values and then store_element; reading goes through element, on which elements and
 * same_array rest. Logical and char arrays are handled before the numeric dispatch in both
 * directions.
 */
#include "host_arrays.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "visit_class.h"

namespace test {

namespace {

template <typename T>
void store(void* data, std::size_t k, double v)
{
    static_cast<T*>(data)[k] = static_cast<T>(v);
}

template <typename T>
double load(const void* data, std::size_t k)
{
    return static_cast<double>(static_cast<const T*>(data)[k]);
}

void store_element(mxArray* a, std::size_t k, double v)
{
    void* d = mxGetData(a);
    const mxClassID c = mxGetClassID(a);
    if (c == mxLOGICAL_CLASS) {
        // Comparing with zero makes every non-zero value true, NaN included.
        static_cast<mxLogical*>(d)[k] = v != 0.0;
        return;
    }
    if (c == mxCHAR_CLASS) {
        store<uint16_t>(d, k, v);
        return;
    }
    // The visitor passes a tag object whose nested type is the element type, so one generic lambda
    // serves the numeric classes. A class it has no type for fails the test and stores nothing.
    embedded_host::visit_numeric_class(
        c, [&](auto type) { store<typename decltype(type)::type>(d, k, v); },
        [] { ADD_FAILURE() << "no elements for this class"; });
}

}  // namespace

array_ptr from_values(mxClassID class_id, int32_t m, int32_t n, const std::vector<double>& values)
{
    array_ptr a = embedded_host::create_array(class_id, static_cast<std::size_t>(m),
                                              static_cast<std::size_t>(n));
    // The loop runs over values, so values may hold no more than m * n entries.
    for (std::size_t k = 0; k < values.size(); ++k) store_element(a.get(), k, values[k]);
    return a;
}

array_ptr matrix(mxClassID class_id, rows values)
{
    const auto m = static_cast<int32_t>(values.size());
    // A literal without rows has no first row to measure, so it becomes 0 x 0.
    const auto n = m == 0 ? 0 : static_cast<int32_t>(values.begin()->size());
    std::vector<double> column_major(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
    int32_t r = 0;
    for (const auto& row : values) {
        EXPECT_EQ(static_cast<int32_t>(row.size()), n) << "ragged matrix literal";
        int32_t c = 0;
        // In a 2 x 3 literal, the entry at row 1, column 2 goes to slot 2 * 2 + 1 = 5.
        for (double v : row) column_major[static_cast<std::size_t>(c++) * m + r] = v;
        ++r;
    }
    return from_values(class_id, m, n, column_major);
}

double element(const mxArray* a, std::size_t k)
{
    const void* d = mxGetData(a);
    const mxClassID c = mxGetClassID(a);
    if (c == mxLOGICAL_CLASS) return static_cast<const mxLogical*>(d)[k] ? 1.0 : 0.0;
    if (c == mxCHAR_CLASS) return load<uint16_t>(d, k);
    return embedded_host::visit_numeric_class(
        c, [&](auto type) { return load<typename decltype(type)::type>(d, k); },
        [] {
            ADD_FAILURE() << "no elements for this class";
            // Both callbacks must return a double; the failure is recorded and the caller goes on
            // with 0.
            return 0.0;
        });
}

std::vector<double> elements(const mxArray* a)
{
    std::vector<double> v(mxGetM(a) * mxGetN(a));
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = element(a, k);
    return v;
}

std::vector<int32_t> int32_elements(const mxArray* a)
{
    EXPECT_EQ(mxGetClassID(a), mxINT32_CLASS);
    const auto* d = static_cast<const int32_t*>(mxGetData(a));
    return std::vector<int32_t>(d, d + mxGetM(a) * mxGetN(a));
}

::testing::AssertionResult same_array(const mxArray* actual, const mxArray* expected)
{
    if (actual == nullptr) return ::testing::AssertionFailure() << "no array";
    if (mxGetClassID(actual) != mxGetClassID(expected)) {
        return ::testing::AssertionFailure() << "class " << class_name(mxGetClassID(actual))
                                             << ", expected " << class_name(mxGetClassID(expected));
    }
    if (mxGetM(actual) != mxGetM(expected) || mxGetN(actual) != mxGetN(expected)) {
        return ::testing::AssertionFailure() << "size " << mxGetM(actual) << "x" << mxGetN(actual)
                                             << ", expected " << mxGetM(expected) << "x"
                                             << mxGetN(expected);
    }
    const std::size_t m = mxGetM(actual);
    for (std::size_t k = 0; k < m * mxGetN(actual); ++k) {
        const double a = element(actual, k);
        const double e = element(expected, k);
        // NaN never equals itself, so a pair of NaNs needs its own test.
        const bool same = (std::isnan(a) && std::isnan(e)) || a == e;
        if (!same) {
            // Positions are zero-based, row first: with m = 3, k = 7 is reported as (1,2). An
            // empty array never enters the loop, so m is not zero here.
            return ::testing::AssertionFailure() << "element (" << k % m << "," << k / m << ") is "
                                                 << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

array_ptr copy_of(const mxArray* a)
{
    array_ptr c = embedded_host::create_array(mxGetClassID(a), mxGetM(a), mxGetN(a));
    const std::size_t bytes = mxGetM(a) * mxGetN(a) * embedded_host::element_size(mxGetClassID(a));
    // memcpy needs valid pointers even for a length of zero, so empty arrays skip it.
    if (bytes > 0) std::memcpy(mxGetData(c.get()), mxGetData(a), bytes);
    return c;
}

}  // namespace test
