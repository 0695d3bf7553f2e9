/*
 * Appends blocks to a staged file through a duplicate descriptor, which this class closes itself,
 * while staged_file keeps charge of the target. size_ counts only complete blocks, so a failed
 * append can return to the end of the last one.
 */
#include "growing_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_error.h"
#include "interrupt.h"

namespace labelmex::files {

growing_file::growing_file(const std::string& target) : file_(target), fd_(file_.duplicate_descriptor())
{
    file_.land_on_interrupt();
}

growing_file::~growing_file()
{
    if (fd_ >= 0) close(fd_);
}

void growing_file::append(const std::string& block)
{
    const interrupt::deferred hold;
    for (std::size_t at = 0; at < block.size();) {
        const ssize_t n = write(fd_, block.data() + at, block.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Whole or not at all: a block cut short by a full disk goes.
            const int why = n < 0 ? errno : ENOSPC;
            // The offset must go back as well, or the next block would leave a gap of zeros.
            if (ftruncate(fd_, size_) == 0) lseek(fd_, size_, SEEK_SET);
            fail(file_.target(), std::string("cannot write: ") + std::strerror(why));
        }
        at += static_cast<std::size_t>(n);
    }
    size_ += static_cast<off_t>(block.size());
}

void growing_file::commit()
{
    // fd_ becomes -1 so that the destructor does not close the same number twice.
    close(fd_);
    fd_ = -1;
    file_.commit();
}

}  // namespace labelmex::files
