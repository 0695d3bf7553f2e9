/*
 * Builds the change table's text in memory, leaving any writing to the caller. The header and the
 * rows both walk each_field, so their columns cannot drift apart.
 */
#include "change_table.h"

#include <type_traits>

namespace labelmex::runs::change_table {

std::string field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // For example, a"b,c comes out as "a""b,c".
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string header()
{
    // The empty row is walked only for its column names.
    std::string line = "image";
    each_field(jobs::piece_row{}, [&](const char* name, auto) { line += std::string(",") + name; });
    return line + "\n";
}

std::string rows(const std::string& image, const std::vector<jobs::piece_row>& changes)
{
    const std::string first = field(image);
    std::string text;
    for (const jobs::piece_row& row : changes) {
        text += first;
        each_field(row, [&](const char*, auto value) {
            text += ',';
            // Chosen at compile time, since std::to_string takes no text.
            if constexpr (std::is_same_v<decltype(value), const char*>) {
                text += value;
            } else {
                text += std::to_string(value);
            }
        });
        text += '\n';
    }
    return text;
}

}  // namespace labelmex::runs::change_table
