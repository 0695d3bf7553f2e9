// The one kind of failure the command's file code reports: a file that
// cannot be read or written, worded for the user in one line.
#ifndef LABELMEX_CLI_FILE_ERROR_H
#define LABELMEX_CLI_FILE_ERROR_H

#include <stdexcept>
#include <string>

namespace image_files {

// what() names the file and the reason: "FILE: REASON".
class file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& file, const std::string& why) { throw file_error(file + ": " + why); }

}  // namespace image_files

#endif
