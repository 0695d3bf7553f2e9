// The host operations the plug-ins use, under their host names, on every
// host we build for. The module code includes this and nothing else of the
// host; this is the one file that knows which host it is.
//
// - MATLAB: its mex.h has everything; the _700 creation functions need the
//   32-bit dimension build (mex -compatibleArrayDims).
// - The embedded host: its mex.h (host/include) declares the same names.
// - GNU Octave (mkoctfile --mex) has no _700 creation functions and no
//   mexCallMATLABWithObject; they are mapped onto what it has below.
#ifndef LABELMEX_COMMON_HOST_API_H
#define LABELMEX_COMMON_HOST_API_H

#include "mex.h"

#if defined(HAVE_OCTAVE)

inline mxArray* mxCreateNumericMatrix_700(int m, int n, mxClassID class_id, mxComplexity complexity)
{
    return mxCreateNumericMatrix(m, n, class_id, complexity);
}

inline mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    return mxCreateDoubleMatrix(m, n, complexity);
}

inline mxArray* mxCreateLogicalMatrix_700(int m, int n) { return mxCreateLogicalMatrix(m, n); }

// Octave's trapping call hands back the error instead of leaving the
// plug-in; a status is all the module wants of it.
inline int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                   const char* function_name)
{
    mxArray* error = mexCallMATLABWithTrap(nlhs, plhs, nrhs, prhs, function_name);
    if (error == nullptr) return 0;
    mxDestroyArray(error);
    return 1;
}

#endif

#endif
