// Label images, markers and masks in files: TIFF (libtiff), PNG (libpng)
// and MATLAB .mat (libmatio, named as FILE.mat:VARIABLE). Arrays keep the
// element class of the file, since the plug-ins' conversion rules depend on
// it.
#ifndef LABELMEX_CLI_IMAGE_FILES_H
#define LABELMEX_CLI_IMAGE_FILES_H

#include <stdexcept>
#include <string>

#include "embedded_host.h"

namespace image_files {

// A file that cannot be read or written; what() names the file and the
// reason, in one line.
class file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class format { tiff, png, mat };

// The format an extension names (.tif/.tiff, .png, .mat); throws
// file_error for any other.
format format_of(const std::string& path);

// Reads the first page of a TIFF, a PNG, or one variable of a .mat file
// ("FILE.mat:NAME"; without a name, the file's only variable).
embedded_host::array_ptr read_array(const std::string& location);

// Writes `a` to `location`, in the format its extension names, through a
// temporary file renamed into place, so that a failure leaves no partial
// file. `variable` names the .mat variable when the location does not.
// TIFF takes any numeric class; PNG takes uint8 and uint16 (and int32 whose
// values all fit 0..65535, written as 16-bit); .mat takes any class.
void write_array(const std::string& location, const mxArray* a, const std::string& variable);

}  // namespace image_files

#endif
