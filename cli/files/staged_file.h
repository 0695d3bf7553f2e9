// Every file the command writes goes through here: the new content is
// written to a temporary file created exclusively, under a unique name, in
// the target's own folder, and renamed over the target only when complete.
// A failed write, a full disk or an interrupted run therefore leaves the
// old file (or none) in place, never a partial one, and a symlink planted
// at the target is replaced, not followed.
//
// An append (a variable added to a .mat file, whose new content is made
// from the old) is the exception: it follows a link at the target to the
// file the link names, which gets the new content while the link stays.
// It also holds an advisory lock (flock) on that file from before the old
// content is read until the new one is renamed into place, so that appends
// at the same time take turns instead of each losing the others' variable.
// The rename gives the path a new inode: an append that waited for the lock
// of the old one finds that out and locks the new one. What the lock cannot
// order (a target made meanwhile where there was none, or replaced by a
// program that takes no lock) fails the append rather than losing data.
#ifndef LABELMEX_CLI_STAGED_FILE_H
#define LABELMEX_CLI_STAGED_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "interrupt.h"

namespace labelmex::files {

class staged_file {
public:
    // Creates the temporary file; throws file_error when it cannot, or when
    // the target exists and is not a regular file (a folder, a device).
    // `appending` names what an append adds (the variable), or is empty for
    // a write that replaces the target; for an append, target() is the file
    // a link at `target` leads to, locked.
    explicit staged_file(std::string target, const std::string& appending = "");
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

    // For a file that grows as a run goes: gives it the target's mode now,
    // and from now on a signal renames it into place as it stands instead
    // of removing it (interrupt::staged_path::land_at). Not for appends.
    void land_on_interrupt();

private:
    void lock_target();

    std::string target_;
    std::string path_;
    int fd_ = -1;
    unsigned mode_ = 0;
    bool committed_ = false;
    // An append: what it adds, the lock held and the target it was taken
    // on (none when the target did not exist).
    std::string appending_;
    int lock_fd_ = -1;
    bool target_existed_ = false;
    unsigned long long target_device_ = 0, target_inode_ = 0;
    std::unique_ptr<interrupt::staged_path> removed_on_interrupt_;
};

// The outputs of one input, landing together: each is staged as it is
// written, none is renamed into place before all are written, and no
// handled signal comes between their renames.
class staged_outputs {
public:
    staged_file& add(const std::string& target, const std::string& appending = "");
    void commit();

private:
    std::vector<std::unique_ptr<staged_file>> files_;
};

}  // namespace labelmex::files

#endif
