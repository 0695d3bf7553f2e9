// Images at the plug-ins' own size limit, 2^31 - 1 pixels, where int32 row
// and index arithmetic has no room left. They need about 9 GiB (the int32 result) and several
// seconds each, so they are disabled in the suite; run them with
//   build/tests/unit/unit_tests --gtest_also_run_disabled_tests --gtest_filter='LargeImages.*'
#include <cstdint>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "plugins.h"

namespace {

using embedded_host::array_ptr;
using embedded_host::create_array;

// One column of 2^31 - 1 rows, all background but for a marker near the
// bottom and three mask pixels around it: the last rows of the column are
// where a row counter runs out of int32 range.
TEST(LargeImages, DISABLED_ColumnOfTwoToThe31MinusOneRows)
{
    const int32_t M = INT32_MAX;
    const std::size_t rows = static_cast<std::size_t>(M);
    array_ptr marker = create_array(mxUINT8_CLASS, rows, 1);
    array_ptr mask = create_array(mxLOGICAL_CLASS, rows, 1);
    auto* m = static_cast<uint8_t*>(mxGetData(marker.get()));
    mxLogical* k = mxGetLogicals(mask.get());
    m[rows - 3] = 9;
    k[rows - 5] = k[rows - 4] = k[rows - 2] = k[rows - 1] = true;

    // Labels only: a distance image would add 16 GiB.
    auto outcome = test::call_ok(test::marker_flood(), 1, {marker.get(), mask.get()});
    ASSERT_EQ(outcome.results.size(), 1u);
    const auto* grown = static_cast<const int32_t*>(mxGetData(outcome.results[0].get()));
    const int32_t labels[6] = {0, 9, 9, 9, 9, 9};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(grown[rows - 6 + j], labels[j]) << "row " << rows - 6 + j;
    EXPECT_EQ(grown[0], 0);
}

}  // namespace
