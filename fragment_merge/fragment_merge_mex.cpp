// [image_out] = fragment_merge(image_in), as fragment_merge_mex(image_in)
//
// Returns the label image as int32 with every label that falls into several
// 4-connected pieces repaired (see repair_fragments). A second argument is
// accepted and ignored.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "collect_labels.h"
#include "compute_label_boxes.h"
#include "host_api.h"
#include "label_image.h"
#include "piece_labeller.h"
#include "repair_fragments.h"

// check the call; convert the argument into the intake copy; open the
// labeller; create the result as a second copy; list the labels (none: done);
// find their boxes; repair; release.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the call.
    if (nrhs < 1 || nrhs > 2) {
        mexErrMsgTxt("Invalid number input arguments.\n Usage:  [image_out] = fragment_merge(image_in)");
    }
    if (nlhs != 1) {
        mexErrMsgTxt("Invalid number output arguments.\n Usage:  [image_out] = fragment_merge(image_in)");
    }
    check_label_argument(prhs[0]);
    int32_t M = 0;
    int32_t N = 0;
    label_image_size(prhs[0], &M, &N);
    const std::size_t pixels = static_cast<std::size_t>(M) * static_cast<std::size_t>(N);

    // The intake copy decides every label's pieces.
    auto* image = static_cast<int32_t*>(mxCalloc(pixels, sizeof(int32_t)));
    if (image == nullptr) mexErrMsgTxt("Error: out of heap space.");
    convert_label_image(prhs[0], M, N, image);

    // The labeller's connectivity scalar lives from here to the end.
    piece_labeller labeller;
    piece_labeller_open(&labeller);

    // The result starts as the copy; repairs rewrite it in place.
    plhs[0] = mxCreateNumericMatrix_700(M, N, mxINT32_CLASS, mxREAL);
    auto* out = static_cast<int32_t*>(mxGetData(plhs[0]));
    if (out == nullptr) mexErrMsgTxt("Error: out of heap space.\n");
    std::memcpy(out, image, pixels * sizeof(int32_t));

    // An all-background image needs no labeller. M * N fits: the size rule
    // refuses 2^31 elements or more.
    int32_t n = M * N;
    int32_t* labels = collect_labels(image, &n, label_set_buckets);
    if (labels == nullptr) {
        piece_labeller_close(&labeller);
        mxFree(image);
        return;
    }

    // The box table's allocation has the intake copy's message.
    auto* boxes = static_cast<int32_t*>(mxCalloc(4 * static_cast<std::size_t>(n), sizeof(int32_t)));
    if (boxes == nullptr) mexErrMsgTxt("Error: out of heap space.");
    compute_label_boxes(labels, n, boxes, image, M, N);

    repair_fragments(image, out, M, N, labels, n, boxes, &labeller);

    mxFree(boxes);
    mxFree(labels);
    mxFree(image);
    piece_labeller_close(&labeller);
}
