/*
 * Reads one element of an array of run-time class as an int32 label, truncating fractions and
 * giving 0 for classes it does not list.
 */
#include "label_values.h"

#include <climits>

namespace label_values {

int32_t at(const mxArray* a, std::size_t i)
{
    const void* d = mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
    case mxSINGLE_CLASS: {
        const double v = mxGetClassID(a) == mxDOUBLE_CLASS ? static_cast<const double*>(d)[i]
                                                            : static_cast<const float*>(d)[i];
        // Written so that NaN fails the range test.
        return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : INT32_MIN;
    }
    case mxINT8_CLASS: return static_cast<const int8_t*>(d)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t*>(d)[i];
    case mxINT16_CLASS: return static_cast<const int16_t*>(d)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t*>(d)[i];
    case mxINT32_CLASS:
    // uint32 is read through its bits, so 3000000000 comes out as -1294967296.
    case mxUINT32_CLASS: return static_cast<const int32_t*>(d)[i];
    default: return 0;
    }
}

}  // namespace label_values
