// A marker-flood batch's masks, found by name: each markers image goes
// with the file of the same stem (its name less the extension: "a" for
// "plate/a.tif", and for "plate/a.mat:seeds") in the masks' folder, of any
// type the command reads (.tif, .tiff, .png, .mat, in any case). Stems are
// compared exactly, as the file system does.
#ifndef LABELMEX_CLI_MASK_PAIRS_H
#define LABELMEX_CLI_MASK_PAIRS_H

#include <string>
#include <vector>

#include "file_location.h"

namespace labelmex::runs::mask_pairs {

struct pairing {
    std::vector<files::file_location> masks;  // masks[k] goes with markers[k]
    std::vector<std::string> unused;          // masks in the folder no markers image takes, in name order
};

// The mask of each of `markers` in `folder`. Refuses, before any work and
// all in one message so that one run lists every fault: a folder that is
// not one, a markers image that cannot be read (not there, a folder), one
// without a mask, one with two (a.tif and a.png: which was meant is not
// ours to guess), and one that would be its own mask (--masks naming the
// markers' folder). Throws std::runtime_error.
pairing pair(const std::vector<files::file_location>& markers, const files::file_location& folder);

}  // namespace labelmex::runs::mask_pairs

#endif
