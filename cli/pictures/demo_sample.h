// A synthetic cell-like sample for trying labelmex without data of one's
// own: cells as labels (some split into pieces), markers at cell centres
// and the foreground as a mask.
#ifndef LABELMEX_CLI_DEMO_SAMPLE_H
#define LABELMEX_CLI_DEMO_SAMPLE_H

#include "embedded_host.h"

namespace labelmex::pictures::demo_sample {

struct sample {
    embedded_host::array_ptr labels;   // uint16
    embedded_host::array_ptr markers;  // uint16
    embedded_host::array_ptr mask;     // uint8, 255 on the cells
};

sample make(unsigned seed);

}  // namespace labelmex::pictures::demo_sample

#endif
