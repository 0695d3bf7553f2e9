// Where an image is read from or written to, as the user wrote it: a plain
// path whose extension names the format, or a variable of a .mat file
// written FILE.mat:NAME. It is parsed once, where the command line is
// read, and the value is handed on; every rule about locations (the
// extensions, in any case, the colon of .mat variables, what names a
// folder) is applied here and nowhere else.
#ifndef LABELMEX_CLI_FILE_LOCATION_H
#define LABELMEX_CLI_FILE_LOCATION_H

#include <optional>
#include <string>

namespace labelmex::files {

enum class format { tiff, png, mat };

struct file_location {
    std::string written;  // as given, for messages and reports; empty: no location
    std::string file;     // the path on disk: FILE.mat of FILE.mat:NAME
    std::string variable;  // the .mat variable; empty when not named
    bool colon = false;    // written FILE.mat:NAME, even with NAME empty
    // What the extension of `file` names (.tif and .tiff, .png, .mat, in
    // any case); nothing for any other.
    std::optional<files::format> format;
    // The extension is .csv, in any case: a table.
    bool csv = false;
    // Found at `file` when parsed: a folder, or anything at all.
    bool folder = false;
    bool exists = false;
    // Written with a trailing slash ("repaired/"): a folder, whether one is
    // there yet or not.
    bool slash = false;

    bool empty() const { return written.empty(); }
    // Whether this is a folder for certain: one that exists, or one written
    // as a folder.
    bool is_folder() const { return folder || slash; }
    // Whether this can be the folder of a batch: a folder, or nothing yet
    // under a name that is not an image file's (one with an image extension
    // names a file, whose readers would be misled).
    bool names_folder() const { return is_folder() || (!exists && !format); }
};

// "a/b.mat:x" -> {file "a/b.mat", variable "x"} (".MAT:" as well); any
// other text names the file alone. "" gives the empty location.
file_location parse_location(const std::string& written);

// FOLDER/NAME, with one slash between them however FOLDER ends
// ("repaired/" and "repaired" give "repaired/NAME").
std::string path_in(const std::string& folder, const std::string& name);

// The format `where` names; throws file_error for any other extension.
format format_of(const file_location& where);

// Whether MATLAB can load `name` as a variable: a letter, then letters,
// digits or underscores, 63 characters at most.
bool is_variable_name(const std::string& name);

// Throws file_error for FILE.mat: with nothing after the colon (a shell
// variable left unset, say), and, when the location is `written`, for a
// NAME that is not a variable name. Names to read are taken as they are:
// another tool may have written any name into a file.
void check_variable_name(const file_location& where, bool written);

// Throws file_error unless `file` is a regular file we may read: a folder,
// a FIFO or a device would hang or mislead a reader. A folder is answered
// with the pattern of its images ("is a folder: give the files
// (plate/*.tif)"), a user's likely slip being a folder for its files.
void check_regular_file(const std::string& file);

}  // namespace labelmex::files

#endif
