#include "page_mapping.h"

namespace embedded_host::pages {

// Large pages on Windows need a privilege that users do not hold, and a
// mapping cannot be trimmed to an aligned part, so the heap serves every
// block there; the results are the same.
void* map_aligned(std::size_t, std::size_t) { return nullptr; }

void unmap(void*, std::size_t) {}

}  // namespace embedded_host::pages
