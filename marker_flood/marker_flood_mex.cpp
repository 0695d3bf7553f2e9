// [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, mask_matrix)
//
// Grows the marker labels through the logical mask (see propagate_markers).
// label_matrix is int32; distance_matrix, made only when asked for, is
// double.
#include <cstdint>

#include "host_api.h"
#include "label_image.h"
#include "propagate_markers.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the call.
    if (nrhs != 2) {
        mexErrMsgTxt("Invalid number input arguments.\n Usage:  [label_matrix, distance_matrix] = "
                     "marker_flood_mex(marker_matrix, mask_matrix)");
    }
    if (nlhs < 1 || nlhs > 2) {
        mexErrMsgTxt("Invalid number output arguments.\n Usage:  [label_matrix, distance_matrix] = "
                     "marker_flood_mex(marker_matrix, mask_matrix)");
    }
    const mxArray* marker = prhs[0];
    const mxArray* mask = prhs[1];
    check_label_argument(marker);
    if (!mxIsLogical(mask) || mxIsComplex(mask) || mxIsEmpty(mask) || mxIsSparse(mask)) {
        mexErrMsgTxt("Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = "
                     "marker_flood_mex(marker_matrix, <logical>)");
    }
    if (!is_two_dimensional(mask)) mexErrMsgTxt("Invalid input argument: the mask has more than two dimensions.");
    // Compared at full width: counts that differ only beyond 32 bits differ.
    if (mxGetM(mask) != mxGetM(marker) || mxGetN(mask) != mxGetN(marker)) {
        mexErrMsgTxt("Input matrix dimension mismatch.");
    }
    int32_t M = 0;
    int32_t N = 0;
    label_image_size(marker, &M, &N);

    // Create the results; the labels start as the converted markers.
    plhs[0] = mxCreateNumericMatrix_700(M, N, mxINT32_CLASS, mxREAL);
    auto* grown = static_cast<int32_t*>(mxGetData(plhs[0]));
    if (grown == nullptr) mexErrMsgTxt("Error: out of heap space.\n");
    convert_label_image(marker, M, N, grown);

    double* distance = nullptr;
    if (nlhs == 2) {
        plhs[1] = mxCreateDoubleMatrix_700(M, N, mxREAL);
        distance = mxGetPr(plhs[1]);
        if (distance == nullptr) mexErrMsgTxt("Error: out of heap space.\n");
    }

    // Grow.
    propagate_markers(grown, distance, reinterpret_cast<const unsigned char*>(mxGetLogicals(mask)), M, N);
}
