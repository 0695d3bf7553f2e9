// An output that grows as a run goes: one table for a whole batch, a block
// of rows added as each input is done. It is staged like every output (a
// temporary file beside the target, renamed over it at the end, so that a
// run that fails leaves the old file), and an interrupted run lands it as
// it stands: it then holds every block added before, each whole.
#ifndef LABELMEX_CLI_GROWING_FILE_H
#define LABELMEX_CLI_GROWING_FILE_H

#include <sys/types.h>

#include <string>

#include "staged_file.h"

namespace labelmex::files {

class growing_file {
public:
    // Stages the file; throws file_error when it cannot (staged_file).
    explicit growing_file(const std::string& target);
    ~growing_file();  // without commit(), and not interrupted: the old file stays
    growing_file(const growing_file&) = delete;
    growing_file& operator=(const growing_file&) = delete;

    // Adds `block` at the end, with the signals held back: a signal lands
    // the file with the block whole or without it. Throws file_error.
    void append(const std::string& block);
    // Flushes the file to disk and renames it into place.
    void commit();

private:
    staged_file file_;
    int fd_ = -1;
    off_t size_ = 0;  // the blocks added so far
};

}  // namespace labelmex::files

#endif
