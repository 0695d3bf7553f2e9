#include "file_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "file_error.h"

namespace labelmex::files {
namespace {

std::string extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

}  // namespace

file_location parse_location(const std::string& location)
{
    const std::size_t pos = location.rfind(".mat:");
    if (pos != std::string::npos) return {location.substr(0, pos + 4), location.substr(pos + 5), true};
    return {location, "", false};
}

bool is_variable_name(const std::string& name)
{
    // MATLAB's namelengthmax; its letters are the ASCII ones only.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || name.size() > 63 || !letter(name[0])) return false;
    const auto letter_digit_or_underscore = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; };
    return std::all_of(name.begin(), name.end(), letter_digit_or_underscore);
}

void check_variable_name(const std::string& location, bool written)
{
    const file_location where = parse_location(location);
    if (!where.colon) return;
    const std::string rule =
        "a .mat variable name is a letter, then letters, digits or underscores, 63 characters at most";
    if (where.variable.empty()) {
        fail(location, written ? "no variable name after the colon; " + rule +
                                     " (or leave out the colon to write a file of one variable)"
                               : "no variable name after the colon; name the variable to read, or leave out the colon "
                                 "to read the file's only one");
    }
    if (written && !is_variable_name(where.variable)) {
        fail(location, "\"" + where.variable + "\" is not a variable name; " + rule);
    }
}

std::optional<format> named_format(const std::string& location)
{
    const std::string e = extension(parse_location(location).file);
    if (e == "tif" || e == "tiff") return format::tiff;
    if (e == "png") return format::png;
    if (e == "mat") return format::mat;
    return std::nullopt;
}

format format_of(const std::string& location)
{
    const std::optional<format> f = named_format(location);
    if (!f) throw file_error(location + ": unknown file type (use .tif, .png or .mat)");
    return *f;
}

void check_regular_file(const std::string& file)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) fail(file, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail(file, "is a folder, not a file");
    if (!S_ISREG(st.st_mode)) fail(file, "not a regular file (a pipe, socket or device); give an image file");
    if (access(file.c_str(), R_OK) != 0) fail(file, std::strerror(errno));
}

}  // namespace labelmex::files
