// Files store images row by row; host arrays are column-major. These move
// one row between the two layouts.
#ifndef LABELMEX_CLI_RASTER_LAYOUT_H
#define LABELMEX_CLI_RASTER_LAYOUT_H

#include <cstddef>
#include <cstring>

namespace labelmex::files {

// Element x of file row y goes to column-major index (x0 + x) * rows + y.
inline void scatter_row(const unsigned char* row, std::size_t width, std::size_t element, std::size_t x0,
                        std::size_t y, std::size_t rows, unsigned char* data)
{
    for (std::size_t x = 0; x < width; ++x) std::memcpy(data + ((x0 + x) * rows + y) * element, row + x * element, element);
}

// Row y of a column-major array of `rows` rows, `width` columns.
inline void gather_row(const unsigned char* data, std::size_t width, std::size_t element, std::size_t y,
                       std::size_t rows, unsigned char* row)
{
    for (std::size_t x = 0; x < width; ++x) std::memcpy(row + x * element, data + (x * rows + y) * element, element);
}

}  // namespace labelmex::files

#endif
