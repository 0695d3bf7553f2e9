#include <dlfcn.h>

#include "shared_library.h"

namespace embedded_host::shared_library {

// RTLD_LOCAL: two plug-ins define the same kernel names, and neither may
// bind to the other's.
void* open(const std::string& path, std::string* why)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        *why = reason != nullptr ? reason : "unknown error";
    }
    return library;
}

void* find(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace embedded_host::shared_library
