// A stand-in fragment_merge_mex for the command's own behaviour, whatever
// the real plug-in's speed: it crashes on an image whose first pixel is 13
// (a crash in a batch's worker fails that file alone), dwells two seconds
// on one whose first pixel is 14 (a slow step is announced), and otherwise
// returns the image as int32.
#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include "mex.h"

extern "C" void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[])
{
    const auto* in = static_cast<const uint8_t*>(mxGetData(prhs[0]));
    const mwSize m = mxGetM(prhs[0]), n = mxGetN(prhs[0]);
    if (in[0] == 13) raise(SIGSEGV);
    if (in[0] == 14) sleep(2);
    plhs[0] = mxCreateNumericMatrix_700(static_cast<int>(m), static_cast<int>(n), mxINT32_CLASS, mxREAL);
    auto* out = static_cast<int32_t*>(mxGetData(plhs[0]));
    for (mwSize i = 0; i < m * n; ++i) out[i] = in[i];
}
