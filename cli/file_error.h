// The one kind of failure the command's file code reports: a file that
// cannot be read or written, worded for the user in one line.
#ifndef LABELMEX_CLI_FILE_ERROR_H
#define LABELMEX_CLI_FILE_ERROR_H

#include <stdexcept>
#include <string>

namespace image_files {

// Text from a file or a library (a .mat variable's name, libtiff's report)
// may hold line breaks or terminal escapes: control characters are shown
// escaped (\r, \n, \t, \x1b), so that a message stays one line and prints
// as text. Escaping escaped text changes nothing.
inline std::string one_line(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) out += ch;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// what() names the file and the reason: "FILE: REASON", on one line.
class file_error : public std::runtime_error {
public:
    explicit file_error(const std::string& message) : std::runtime_error(one_line(message)) {}
};

[[noreturn]] inline void fail(const std::string& file, const std::string& why) { throw file_error(file + ": " + why); }

}  // namespace image_files

#endif
