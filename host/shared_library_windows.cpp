#include <windows.h>

#include "shared_library.h"

namespace embedded_host::shared_library {
namespace {

// Paths arrive as UTF-8; the wide API takes any file name the system does.
// The search beside the plug-in needs a full path with backslashes, which
// GetFullPathNameW makes of a relative one or one written with slashes.
std::wstring full_wide_path(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring given(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, given.data(), length);
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return given;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    full.resize(written);
    return full;
}

std::string system_message(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

// The plug-in's own folder is searched for the libraries it needs, as MATLAB
// does; a Windows library binds every import when it is loaded and shares
// no symbols with later ones, as RTLD_NOW | RTLD_LOCAL asks elsewhere.
void* open(const std::string& path, std::string* why)
{
    HMODULE library = LoadLibraryExW(full_wide_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) *why = system_message(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* find(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace embedded_host::shared_library
