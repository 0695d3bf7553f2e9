// Preloaded into labelmex (LD_PRELOAD) to hold each process for a second
// right after its first successful rename: the moment when an input's first
// output has landed and the next is still staged, made wide enough for a
// test to send a signal into it.
#include <dlfcn.h>
#include <time.h>

extern "C" int rename(const char* from, const char* to)
{
    using rename_call = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<rename_call>(dlsym(RTLD_NEXT, "rename"));
    static bool paused = false;
    const int result = real(from, to);
    if (result == 0 && !paused) {
        paused = true;
        timespec left{1, 0};
        while (nanosleep(&left, &left) != 0) {
        }
    }
    return result;
}
