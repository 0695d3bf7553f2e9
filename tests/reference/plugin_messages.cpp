/*
 * Holds one table of expected message texts per plug-in and tells whether a message is among a
 * table's out-of-memory texts. Each table is filled on first use and shared read-only afterwards;
 * a field left unset stays empty, meaning that the plug-in has no such message.
 */
#include "plugin_messages.h"

bool plugin_messages::is_out_of_heap(const std::string& message) const
{
    for (const std::string* m : {&heap_intake, &heap_result, &heap_scratch, &heap_label_set, &heap_label_list,
                                 &heap_piece_mask}) {
        // The marker flood table leaves four of these six fields empty, so without the emptiness
        // test an empty message would pass as an out-of-memory one.
        if (!m->empty() && *m == message) return true;
    }
    return false;
}

namespace {
// These four texts go into both tables, so an edit here changes what is expected of both plug-ins.
const char* const image_argument = "Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)";
const char* const too_large = "Input matrix too large: at most 2147483647 elements.";
const char* const image_type = "Invalid input image type";
const char* const image_dimensions = "Invalid input argument: the image has more than two dimensions.";
}  // namespace

const plugin_messages& marker_flood_messages()
{
    // The lambda runs once, on the first call, and the returned reference stays valid until the
    // program's static objects are destroyed.
    static const plugin_messages m = [] {
        plugin_messages m;
        const std::string usage = "\n Usage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, mask_matrix)";
        m.inputs = "Invalid number input arguments." + usage;
        m.outputs = "Invalid number output arguments." + usage;
        m.image_argument = image_argument;
        m.mask_argument = "Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = "
                          "marker_flood_mex(marker_matrix, <logical>)";
        m.mask_dimensions = "Invalid input argument: the mask has more than two dimensions.";
        m.mismatch = "Input matrix dimension mismatch.";
        m.too_large = too_large;
        m.image_type = image_type;
        m.image_dimensions = image_dimensions;
        // The two heap texts are equal here, so a match cannot tell which allocation failed.
        m.heap_result = "Error: out of heap space.\n";
        m.heap_scratch = "Error: out of heap space.\n";
        return m;
    }();
    return m;
}

const plugin_messages& fragment_merge_messages()
{
    static const plugin_messages m = [] {
        plugin_messages m;
        const std::string usage = "\n Usage:  [image_out] = fragment_merge(image_in)";
        m.inputs = "Invalid number input arguments." + usage;
        m.outputs = "Invalid number output arguments." + usage;
        m.image_argument = image_argument;
        m.too_large = too_large;
        m.image_type = image_type;
        m.image_dimensions = image_dimensions;
        m.negative_label = "Invalid Label Number (nb < 0)";
        m.labeller = "Error occurred in Matlab bwlabel.\n";
        // Messages are compared whole, so the absent line feed here and the absent full stop in
        // heap_scratch both matter.
        m.heap_intake = "Error: out of heap space.";
        m.heap_result = "Error: out of heap space.\n";
        m.heap_scratch = "Error: out of heap space\n";
        m.heap_label_set = "Error: Out of heap space.";
        m.heap_label_list = "Error: Out of heap space.\n";
        m.heap_piece_mask = "Error: Out of heap space.\n";
        return m;
    }();
    return m;
}
