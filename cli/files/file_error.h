// The one kind of failure the command's file code reports: a file that
// cannot be read or written, worded for the user in one line.
#ifndef LABELMEX_CLI_FILE_ERROR_H
#define LABELMEX_CLI_FILE_ERROR_H

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace labelmex::files {

// Text from a file or a library (a .mat variable's name, libtiff's report)
// may hold line breaks or terminal escapes. Here it is put on one line and
// made unable to steer the terminal: line feeds, carriage returns and tabs
// are shown as \n, \r and \t; every other control byte, C0, DEL or a C1
// code written in UTF-8, and every byte that is not part of well-formed
// UTF-8 (a bare 0x9b is a terminal's one-byte escape), as \xHH.
// Well-formed UTF-8 text beyond them is kept as it is, so escaping escaped
// text changes nothing.
inline std::string one_line(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto hex = [&out](unsigned char b) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", b);
        out += code;
    };
    for (std::size_t k = 0; k < text.size();) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b == '\n' || b == '\r' || b == '\t') {
            out += '\\';
            out += b == '\n' ? 'n' : b == '\r' ? 'r' : 't';
            ++k;
            continue;
        }
        if (b < 0x20 || b == 0x7f) {
            hex(b);
            ++k;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++k;
            continue;
        }
        // A multi-byte sequence: its length from the lead byte, its
        // continuation bytes 10xxxxxx, no overlong form, no surrogate, at
        // most U+10FFFF, and not a C1 control (U+0080..U+009F).
        const std::size_t length = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
        bool good = length != 0 && k + length <= text.size();
        uint32_t code_point = length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        for (std::size_t i = 1; good && i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[k + i]);
            good = (c & 0xc0) == 0x80;
            code_point = code_point << 6 | (c & 0x3f);
        }
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        good = good && code_point >= least && code_point <= 0x10ffff && !(code_point >= 0xd800 && code_point <= 0xdfff) &&
               !(code_point >= 0x80 && code_point <= 0x9f);
        if (!good) {
            hex(b);
            ++k;
            continue;
        }
        out.append(text, k, length);
        k += length;
    }
    return out;
}

// what() names the file and the reason: "FILE: REASON", on one line.
class file_error : public std::runtime_error {
public:
    explicit file_error(const std::string& message) : std::runtime_error(one_line(message)) {}
};

// An image that is not one value per pixel: a colour picture, several
// channels, a .mat variable of three or more dimensions. what() is the
// reader's own line; `where` (the file, or FILE.mat:NAME, and page) and
// `size` ("480 x 640 x 3") let a caller that knows what the image is for
// word it for that. `pages` says that the third dimension may be pages,
// which --each-page would take one by one.
class shape_error : public file_error {
public:
    shape_error(const std::string& where, const std::string& size, bool pages, const std::string& why)
        : file_error(where + ": " + why), where(where), size(size), pages(pages)
    {}
    std::string where;
    std::string size;
    bool pages;
};

[[noreturn]] inline void fail(const std::string& file, const std::string& why) { throw file_error(file + ": " + why); }

}  // namespace labelmex::files

#endif
