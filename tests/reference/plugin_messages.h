// Every message each plug-in may end a call with, in one place: the unit
// tests compare with it, and the fuzz targets predict which one a call must
// give and accept nothing else. A plug-in that learns a new refusal gets its
// text added here (and a line in CHANGELOG.md: callers match on these
// texts).
//
// Several differ only in capitals, full stop or line feed, on purpose: each
// belongs to its own site, so each site has its own entry here even where
// two texts are alike.
#ifndef LABELMEX_TESTS_PLUGIN_MESSAGES_H
#define LABELMEX_TESTS_PLUGIN_MESSAGES_H

#include <string>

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

    // Out of memory, by the block whose allocation failed; empty where a
    // plug-in has no such block.
    std::string heap_intake;      // fragment_merge_mex: the intake copy, and the box table
    std::string heap_result;      // a result's storage
    std::string heap_scratch;     // marker_flood_mex: the candidate lists and pixel planes;
                                  // fragment_merge_mex: a split label's window values, sizes,
                                  // contacts, targets and best counts
    std::string heap_label_set;   // fragment_merge_mex: the label set's buckets, index and gather
                                  // buffer, and the rank table
    std::string heap_label_list;  // fragment_merge_mex: the sorted label list
    std::string heap_piece_mask;  // fragment_merge_mex: a label's piece mask

    // Whether `message` is one of the out-of-memory messages above.
    bool is_out_of_heap(const std::string& message) const;
};

const plugin_messages& marker_flood_messages();
const plugin_messages& fragment_merge_messages();

#endif
