// Whether an output is already done, for --skip-existing: a file that
// merely exists may be a zero-byte or cut image left by a crash, or a
// .mat file that lacks the variable asked for.
#ifndef LABELMEX_CLI_FINISHED_OUTPUT_H
#define LABELMEX_CLI_FINISHED_OUTPUT_H

#include "file_location.h"

namespace labelmex::files {

// True when `where` reads back whole: a TIFF every page of which
// decodes, a PNG every row of which decodes, a FILE.mat:NAME that passes
// the container check and holds NAME, a FILE.mat that passes it and holds
// a variable. Never throws: what cannot be read is not done.
bool is_finished_output(const file_location& where);

}  // namespace labelmex::files

#endif
