#include "pixel_limit.h"

#include "file_error.h"

namespace labelmex::files {

void check_dimensions(const std::string& file, uint64_t rows, uint64_t cols, uint64_t max_pixels)
{
    if (rows == 0 || cols == 0) fail(file, "the image is empty");
    // rows and cols come from 32-bit fields or are checked first, so the
    // product cannot wrap.
    if (rows > max_pixels || cols > max_pixels || rows * cols > max_pixels) {
        fail(file, "dimensions " + std::to_string(rows) + " x " + std::to_string(cols) + " too large (at most " +
                       std::to_string(max_pixels) + " pixels; see --max-pixels)");
    }
}

}  // namespace labelmex::files
