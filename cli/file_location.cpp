/*
 * Splits a location into file and variable, derives the format from the file's extension, and
 * checks that a path can be read as a regular file. Failures are thrown as file_error.
 */
#include "file_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "file_error.h"

namespace image_files {
namespace {

std::string extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "run.2/cells" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

}  // namespace

file_location parse_location(const std::string& location)
{
    // The last ".mat:" splits the text, so "a.mat:b.mat:x" is variable x of file "a.mat:b.mat".
    const std::size_t pos = location.rfind(".mat:");
    if (pos != std::string::npos) return {location.substr(0, pos + 4), location.substr(pos + 5)};
    return {location, ""};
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
    // Folders are told apart first, for a message of their own; the next test would refuse them
    // too, in vaguer words.
    if (S_ISDIR(st.st_mode)) fail(file, "is a folder, not a file");
    if (!S_ISREG(st.st_mode)) fail(file, "not a regular file (a pipe, socket or device); give an image file");
    if (access(file.c_str(), R_OK) != 0) fail(file, std::strerror(errno));
}

}  // namespace image_files
