// A plug-in that breaks the host's rules on purpose, one way per mode (the
// scalar first argument), so that the tests can show the host catches each.
#include "mex.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    const int mode = nrhs > 0 ? static_cast<int>(mxGetScalar(prhs[0])) : 0;
    switch (mode) {
    case 1: mxCalloc(10, 4); break;                          // leaks a block
    case 2: mxCreateLogicalMatrix_700(2, 3); break;          // leaks an array
    case 3: {                                                // frees twice
        void* block = mxCalloc(1, 8);
        mxFree(block);
        mxFree(block);
        break;
    }
    case 4: mxDestroyArray(const_cast<mxArray*>(prhs[0])); break;  // destroys its argument
    case 5:                                                  // errors while holding things
        mxCalloc(100, 8);
        mxCreateDoubleMatrix_700(4, 4, mxREAL);
        plhs[0] = mxCreateDoubleScalar(1);
        mexErrMsgTxt("stopped\n");
        break;
    case 6: return;                                          // sets no result
    default: break;
    }
    plhs[0] = mxCreateDoubleScalar(mode);
}
