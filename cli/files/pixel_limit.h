// The ceiling on the pixels of one image: the plug-ins index pixels with
// int32, and a reader must not allocate for more than a user allows.
#ifndef LABELMEX_CLI_PIXEL_LIMIT_H
#define LABELMEX_CLI_PIXEL_LIMIT_H

#include <cstdint>
#include <string>

namespace labelmex::files {

const uint64_t default_max_pixels = 2147483647;  // 2^31 - 1, the plug-ins' own limit

// Throws file_error for an empty image or one of more than `max_pixels`.
void check_dimensions(const std::string& file, uint64_t rows, uint64_t cols, uint64_t max_pixels);

}  // namespace labelmex::files

#endif
