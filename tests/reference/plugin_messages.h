// Every message each plug-in may end a call with, in one place: the fuzz
// targets predict which one a call must give, and accept nothing else. A
// plug-in that learns a new refusal gets its text added here.
#ifndef LABELMEX_FUZZ_PLUGIN_MESSAGES_H
#define LABELMEX_FUZZ_PLUGIN_MESSAGES_H

#include <string>
#include <vector>

struct plugin_messages {
    std::string inputs;           // wrong number of arguments
    std::string outputs;          // wrong number of results
    std::string image_argument;   // the image is complex, empty or sparse
    std::string mask_argument;    // marker_flood_mex: the mask is not a real, full, non-empty logical
    std::string mismatch;         // marker_flood_mex: mask and markers differ in size
    std::string too_large;        // 2^31 elements or more
    std::string image_type;       // the image's class is not one of the eight real numeric ones
    std::string negative_label;   // fragment_merge_mex
    std::string labeller;         // fragment_merge_mex: bwlabel failed or answered wrongly
    // The image, or the mask, has more than two dimensions (trailing 1s
    // do not count); each refused after that argument's own check.
    std::string image_dimensions;
    std::string mask_dimensions;
    std::vector<std::string> out_of_heap;  // each site's own form

    bool is_out_of_heap(const std::string& message) const;
};

const plugin_messages& marker_flood_messages();
const plugin_messages& fragment_merge_messages();

#endif
