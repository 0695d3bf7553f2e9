/*
 * Parses a location once into a file_location, which the other functions take instead of going
 * back to the text. parse_location never judges: it records the format, the colon and what is on
 * disk, and leaves refusals to format_of, check_variable_name and check_regular_file, which throw
 * file_error. image_pattern serves only the message for a folder given as a file.
 */
#include "file_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "file_error.h"

namespace labelmex::files {
namespace {

std::string lower_case(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7f would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "tif" for "a/B.TIF"; "" for a name without a dot.
std::string extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower_case(path.substr(dot + 1));
}

// "plate/*.png" for a folder of PNG files: the images it holds most of, by
// their extension as spelled there (a pattern is case-sensitive; ties go
// to the first in ASCII order); *.tif when it holds none.
std::string image_pattern(const std::string& folder)
{
    std::map<std::string, std::size_t> count;
    std::error_code ignored;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the pattern falls back to *.tif.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string e = extension(name);
        // The tail of the name is counted as spelled, so "a.TIF" and "b.tif" are two entries.
        if (e == "tif" || e == "tiff" || e == "png" || e == "mat") ++count[name.substr(name.size() - e.size())];
    }
    std::string best = "tif";
    std::size_t most = 0;
    for (const auto& [spelled, n] : count) {
        // The map runs in ASCII order and only a larger count replaces the best, so of two PNG and
        // two png files "PNG" wins.
        if (n > most) {
            best = spelled;
            most = n;
        }
    }
    return path_in(folder, "*." + best);
}

}  // namespace

file_location parse_location(const std::string& written)
{
    file_location where;
    where.written = written;
    where.file = written;
    // Also protects back() below, which is undefined on an empty string.
    if (written.empty()) return where;
    // The search runs on a lower-case copy of equal length, so the position holds in the original,
    // whose spelling is kept.
    const std::size_t pos = lower_case(written).rfind(".mat:");
    if (pos != std::string::npos) {
        where.file = written.substr(0, pos + 4);
        where.variable = written.substr(pos + 5);
        where.colon = true;
    }
    // Taken from the file part, not the whole text: "a.mat:x.png" is a .mat file with the variable
    // "x.png".
    const std::string e = extension(where.file);
    if (e == "tif" || e == "tiff") where.format = format::tiff;
    if (e == "png") where.format = format::png;
    if (e == "mat") where.format = format::mat;
    where.csv = e == "csv";
    // These flags are a snapshot from parsing; check_regular_file asks the disk again before a
    // read.
    struct stat st {};
    where.exists = stat(where.file.c_str(), &st) == 0;
    where.folder = where.exists && S_ISDIR(st.st_mode);
    where.slash = where.file.back() == '/';
    return where;
}

std::string path_in(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_variable_name(const std::string& name)
{
    // MATLAB's namelengthmax; its letters are the ASCII ones only.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The empty test comes first because name[0] is looked at last. "x_2" passes; "2x" and "_x" do
    // not.
    if (name.empty() || name.size() > 63 || !letter(name[0])) return false;
    const auto letter_digit_or_underscore = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; };
    return std::all_of(name.begin(), name.end(), letter_digit_or_underscore);
}

void check_variable_name(const file_location& where, bool written)
{
    // Without a colon there is no name to check, whether reading or writing.
    if (!where.colon) return;
    const std::string& location = where.written;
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

format format_of(const file_location& where)
{
    // A .csv location ends here too: parsing flags it as a table but gives it no format.
    if (!where.format) throw file_error(where.written + ": unknown file type (use .tif, .png or .mat)");
    return *where.format;
}

void check_regular_file(const std::string& file)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) fail(file, std::strerror(errno));
    // The folder is listed only on this failing path, to build the pattern for the message.
    if (S_ISDIR(st.st_mode)) fail(file, "is a folder: give the files (" + image_pattern(file) + ")");
    if (!S_ISREG(st.st_mode)) fail(file, "not a regular file (a pipe, socket or device); give an image file");
    if (access(file.c_str(), R_OK) != 0) fail(file, std::strerror(errno));
}

}  // namespace labelmex::files
