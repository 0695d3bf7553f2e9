/* The plug-in interface of the embedded host: the array library (mx...) and
 * the plug-in services (mex...) that labelmex plug-ins call, declared for
 * the host we ship ourselves. Plug-ins built for GNU Octave or MATLAB use
 * that host's own mex.h instead; common/host_api.h hides the differences. */
#ifndef LABELMEX_EMBEDDED_MEX_H
#define LABELMEX_EMBEDDED_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

/* Element classes; the numbers are part of the plug-in interface. */
typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS = 1,
    mxSTRUCT_CLASS = 2,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxVOID_CLASS = 5,
    mxDOUBLE_CLASS = 6,
    mxSINGLE_CLASS = 7,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10,
    mxUINT16_CLASS = 11,
    mxINT32_CLASS = 12,
    mxUINT32_CLASS = 13,
    mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15,
    mxFUNCTION_CLASS = 16
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

typedef bool mxLogical;
typedef size_t mwSize;

/* Queries. */
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a); /* the product of every dimension but the first */
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsEmpty(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsLogical(const mxArray* a);

/* Storage, column-major; null for an empty array or one created without it. */
void* mxGetData(const mxArray* a);
double* mxGetPr(const mxArray* a);
mxLogical* mxGetLogicals(const mxArray* a);
double mxGetScalar(const mxArray* a);

/* Creation with 32-bit dimensions; every element starts at zero (false). */
mxArray* mxCreateNumericMatrix_700(int m, int n, mxClassID class_id, mxComplexity complexity);
mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity);
mxArray* mxCreateLogicalMatrix_700(int m, int n);
mxArray* mxCreateDoubleScalar(double value);
void mxDestroyArray(mxArray* a);

/* Host allocator: blocks still held when a call ends are reclaimed. */
void* mxCalloc(size_t count, size_t element_size);
void* mxRealloc(void* block, size_t bytes);
void mxFree(void* block);

double mxGetInf(void);
double mxGetNaN(void);

/* Ends the current call with the message; never returns. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void mexErrMsgTxt(const char* message);

/* Calls a host function by name; 0 on success, non-zero when it failed. */
int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                            const char* function_name);

/* The entry every plug-in exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
