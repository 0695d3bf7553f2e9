// The one place the loader meets the operating system: opening a plug-in
// file, finding its entry, closing it. shared_library_posix.cpp (dlopen)
// and shared_library_windows.cpp (LoadLibrary) each define these; the build
// compiles the one for its target.
#ifndef LABELMEX_HOST_SHARED_LIBRARY_H
#define LABELMEX_HOST_SHARED_LIBRARY_H

#include <string>

namespace embedded_host::shared_library {

// Opens the library at `path` (UTF-8) with every symbol bound now and none
// shared with later libraries, or returns null with the system's reason in
// `why` (output).
void* open(const std::string& path, std::string* why);

// The address of the exported function `name`, or null.
void* find(void* library, const char* name);

// Closes a library from open (not null).
void close(void* library);

}  // namespace embedded_host::shared_library

#endif
