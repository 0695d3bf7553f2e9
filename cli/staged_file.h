// Every file the command writes goes through here: the new content is
// written to a temporary file created exclusively, under a unique name, in
// the target's own folder, and renamed over the target only when complete.
// A failed write, a full disk or an interrupted run therefore leaves the
// old file (or none) in place, never a partial one, and a symlink planted
// at the target is replaced, not followed.
#ifndef LABELMEX_CLI_STAGED_FILE_H
#define LABELMEX_CLI_STAGED_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "interrupt.h"

namespace image_files {

class staged_file {
public:
    // Creates the temporary file; throws file_error when it cannot, or when
    // the target exists and is not a regular file (a folder, a device).
    explicit staged_file(std::string target);
    ~staged_file();  // removes the temporary file unless committed
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    const std::string& target() const { return target_; }
    // The temporary file, for libraries that open by name.
    const std::string& path() const { return path_; }
    // A new descriptor of the temporary file, open for writing; the caller
    // closes it (libtiff and stdio streams take theirs over).
    int duplicate_descriptor() const;

    // Gives the file the target's mode (an existing target's, else the
    // umask's), flushes it to disk and renames it over the target.
    void commit();
    // commit() in two halves, for outputs that land together.
    void finish();
    void rename_into_place();

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    unsigned mode_ = 0;
    bool committed_ = false;
    std::unique_ptr<interrupt::staged_path> removed_on_interrupt_;
};

// The outputs of one input, landing together: each is staged as it is
// written, none is renamed into place before all are written, and no
// handled signal comes between their renames.
class staged_outputs {
public:
    staged_file& add(const std::string& target);
    void commit();

private:
    std::vector<std::unique_ptr<staged_file>> files_;
};

}  // namespace image_files

#endif
