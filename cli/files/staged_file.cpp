#include "staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "file_error.h"

namespace labelmex::files {
namespace {

// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which would race with any other thread creating files).
unsigned current_umask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

std::string cannot_write(const char* why) { return std::string("cannot write: ") + why; }

// The file a chain of symbolic links at `path` ends at, which may not exist
// yet; a relative link is read from its own folder.
std::string link_target(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) {
            fail(path, cannot_write(std::strerror(n < 0 ? errno : ENAMETOOLONG)));
        }
        std::string to(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = at.substr(0, slash + 1) + to;
        at = to;
    }
    fail(path, cannot_write(std::strerror(ELOOP)));
}

}  // namespace

staged_file::staged_file(std::string target, const std::string& appending)
    : target_(appending.empty() ? std::move(target) : link_target(target)), appending_(appending)
{
    struct stat st {};
    if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        fail(target_, S_ISDIR(st.st_mode) ? "is a folder; name a file to write" : "exists and is not a regular file; not replaced");
    }
    // An existing file keeps its mode (a private 0600 result stays private);
    // a new one gets what the umask allows, as any other program's would.
    mode_ = stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : 0666 & ~current_umask();
    if (!appending_.empty()) lock_target();

    const std::size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string name = dir + "/." + base + ".partial-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    {
        // A Ctrl-C between creating the file and registering it would leave
        // it behind: it waits until both are done.
        const interrupt::deferred hold;
        fd_ = mkostemp(buffer.data(), O_CLOEXEC);  // O_EXCL: never an existing file, never through a symlink
        if (fd_ >= 0) {
            path_ = buffer.data();
            removed_on_interrupt_ = std::make_unique<interrupt::staged_path>(path_);
        }
    }
    if (fd_ < 0) {
        const int error = errno;
        if (lock_fd_ >= 0) close(lock_fd_);  // no destructor runs after a throw here
        fail(target_, cannot_write(std::strerror(error)));
    }
}

staged_file::~staged_file()
{
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(path_.c_str());
    if (lock_fd_ >= 0) close(lock_fd_);
}

void staged_file::lock_target()
{
    for (;;) {
        lock_fd_ = open(target_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat held {}, now {};
        if (lock_fd_ < 0) {
            // None yet: nothing to lock, and the rename will refuse to
            // replace one made meanwhile. One that cannot be opened is
            // reported by the read that follows.
            const int error = errno;
            target_existed_ = stat(target_.c_str(), &held) == 0;
            // One that another append put in place between the two looks
            // must be locked like any other: read unlocked, it could land
            // over that append's file between the check and the rename.
            if (error == ENOENT && target_existed_) continue;
            target_device_ = held.st_dev;
            target_inode_ = held.st_ino;
            return;
        }
        int locked = 0;
        while ((locked = flock(lock_fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (fstat(lock_fd_, &held) == 0 && stat(target_.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino) {
            target_existed_ = true;
            target_device_ = held.st_dev;
            target_inode_ = held.st_ino;
            // A file system without locks: the check before the rename
            // still catches a change.
            if (locked != 0) {
                close(lock_fd_);
                lock_fd_ = -1;
            }
            return;
        }
        // Another append put its new file in place while this one waited
        // for the lock of the old one: take the new one's.
        close(lock_fd_);
        lock_fd_ = -1;
    }
}

int staged_file::duplicate_descriptor() const
{
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail(target_, cannot_write(std::strerror(errno)));
    return fd;
}

void staged_file::finish()
{
    if (fd_ < 0) return;
    // fsync reports what a full disk or a failing device held back until
    // the data was written out; only then may the old file go.
    if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) fail(target_, cannot_write(std::strerror(errno)));
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) fail(target_, cannot_write(std::strerror(errno)));
}

void staged_file::rename_into_place()
{
    bool renamed = false;
    if (!appending_.empty()) {
        const std::string raced = "another program wrote it while " + appending_ + " was being added; " + appending_ +
                                  " was not added (run again to add it)";
        struct stat now {};
        const bool present = stat(target_.c_str(), &now) == 0;
        if (target_existed_ && (!present || now.st_dev != target_device_ || now.st_ino != target_inode_)) {
            fail(target_, raced);
        }
        if (!target_existed_) {
            renamed = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
            if (!renamed && errno == EEXIST) fail(target_, raced);
            // A file system without the flag (EINVAL) gets the plain rename.
            if (!renamed && errno != EINVAL && errno != ENOSYS) fail(target_, cannot_write(std::strerror(errno)));
        }
    }
    if (!renamed && std::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, cannot_write(std::strerror(errno)));
    committed_ = true;
    if (lock_fd_ >= 0) {
        close(lock_fd_);  // the next append may read what is now in place
        lock_fd_ = -1;
    }
    // The temporary name is gone: nothing is left to remove on a signal.
    removed_on_interrupt_->release();
}

void staged_file::land_on_interrupt()
{
    if (fchmod(fd_, mode_) != 0) fail(target_, cannot_write(std::strerror(errno)));
    removed_on_interrupt_->land_at(target_);
}

void staged_file::commit()
{
    finish();
    rename_into_place();
}

staged_file& staged_outputs::add(const std::string& target, const std::string& appending)
{
    files_.push_back(std::make_unique<staged_file>(target, appending));
    return *files_.back();
}

void staged_outputs::commit()
{
    // Every file complete on disk before the first replaces its target.
    for (const auto& f : files_) f->finish();
    // A signal between two renames would leave the labels without their
    // preview while saying that unfinished files were removed: the renames
    // happen with the signals held back, so that an input's outputs land
    // together or not at all.
    const interrupt::deferred hold;
    for (const auto& f : files_) f->rename_into_place();
}

}  // namespace labelmex::files
