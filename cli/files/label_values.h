// Pixel values of a host array as the plug-ins read them: the int32 label
// each element converts to.
#ifndef LABELMEX_CLI_LABEL_VALUES_H
#define LABELMEX_CLI_LABEL_VALUES_H

#include <cstddef>
#include <cstdint>

#include "embedded_host.h"

namespace labelmex::files::label_values {

// Element i of a numeric array as an int32 label: floats truncated toward
// zero, NaN and values out of range as the smallest int32, uint32 by its
// bit pattern. Any other class reads as 0.
int32_t at(const mxArray* a, std::size_t i);

}  // namespace labelmex::files::label_values

#endif
