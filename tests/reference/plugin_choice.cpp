#include "plugin_choice.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test {
namespace {

bool portable_chosen()
{
    const char* value = std::getenv("LABELMEX_TEST_PLUGINS");
    const std::string chosen = value != nullptr ? value : "";
    if (chosen.empty()) return false;
    if (chosen == "portable") return true;
    // A misspelt value would otherwise test the other copy twice in silence.
    throw std::invalid_argument("LABELMEX_TEST_PLUGINS must be \"portable\" or unset, not \"" + chosen + "\"");
}

}  // namespace

const char* chosen_plugin(const char* built, const char* portable)
{
    static const bool portable_copy = portable_chosen();
    return portable_copy ? portable : built;
}

}  // namespace test
