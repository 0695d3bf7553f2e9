// Where an image is: a plain path whose extension names the format, or a
// variable of a .mat file written FILE.mat:NAME.
#ifndef LABELMEX_CLI_FILE_LOCATION_H
#define LABELMEX_CLI_FILE_LOCATION_H

#include <optional>
#include <string>

namespace labelmex::files {

enum class format { tiff, png, mat };

struct file_location {
    std::string file;      // the path on disk
    std::string variable;  // the .mat variable; empty when not named
    bool colon = false;    // written FILE.mat:NAME, even with NAME empty
};

// "a/b.mat:x" -> {"a/b.mat", "x"}; anything else names the file alone.
file_location parse_location(const std::string& location);

// Whether MATLAB can load `name` as a variable: a letter, then letters,
// digits or underscores, 63 characters at most.
bool is_variable_name(const std::string& name);

// Throws file_error for FILE.mat: with nothing after the colon (a shell
// variable left unset, say), and, when the location is `written`, for a
// NAME that is not a variable name. Names to read are taken as they are:
// another tool may have written any name into a file.
void check_variable_name(const std::string& location, bool written);

// The format an extension names (.tif/.tiff, .png, .mat, in any case);
// throws file_error for any other.
format format_of(const std::string& location);
// The same rule without the throw: nothing for any other extension.
std::optional<format> named_format(const std::string& location);

// Throws file_error unless `file` is a regular file we may read: a folder,
// a FIFO or a device would hang or mislead a reader.
void check_regular_file(const std::string& file);

}  // namespace labelmex::files

#endif
