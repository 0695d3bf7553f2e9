// Writes a tiled segmentation of nuclei (tiled_segmentation.h) as an image
// file, uint16 (int32 when its ids do not fit), for the Python tests and
// the benchmarks of the command.
//
//   write_tiled_segmentation OUT.tif SEED ROWS COLUMNS NUCLEI TILE [REUSED]
//
// REUSED: the share of ids given twice, far apart (default 1/30).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "embedded_host.h"
#include "image_files.h"
#include "tiled_segmentation.h"

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: %s OUT.tif SEED ROWS COLUMNS NUCLEI TILE [REUSED]\n", argv[0]);
        return 2;
    }
    const auto number = [&](int k) { return static_cast<int32_t>(std::strtol(argv[k], nullptr, 10)); };
    const double reused = argc == 8 ? std::strtod(argv[7], nullptr) : 1.0 / 30;
    const reference::tiled_image t = reference::tiled_segmentation(static_cast<uint32_t>(number(2)), number(3),
                                                                   number(4), number(5), number(6), reused);
    const bool narrow = t.largest <= 65535;
    embedded_host::array_ptr a = embedded_host::create_array(narrow ? mxUINT16_CLASS : mxINT32_CLASS, t.M, t.N);
    for (std::size_t i = 0; i < t.labels.size(); ++i) {
        if (narrow) {
            static_cast<uint16_t*>(mxGetData(a.get()))[i] = static_cast<uint16_t>(t.labels[i]);
        } else {
            static_cast<int32_t*>(mxGetData(a.get()))[i] = t.labels[i];
        }
    }
    try {
        labelmex::files::write_array(argv[1], a.get(), "labels");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_tiled_segmentation: %s\n", e.what());
        return 1;
    }
    return 0;
}
