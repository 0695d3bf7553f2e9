#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "file_error.h"

namespace image_files {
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

}  // namespace

staged_file::staged_file(std::string target) : target_(std::move(target))
{
    struct stat st {};
    if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        fail(target_, S_ISDIR(st.st_mode) ? "is a folder; name a file to write" : "exists and is not a regular file; not replaced");
    }
    // An existing file keeps its mode (a private 0600 result stays private);
    // a new one gets what the umask allows, as any other program's would.
    mode_ = stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : 0666 & ~current_umask();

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
    if (fd_ < 0) fail(target_, cannot_write(std::strerror(errno)));
}

staged_file::~staged_file()
{
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(path_.c_str());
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
    if (std::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, cannot_write(std::strerror(errno)));
    committed_ = true;
    // The temporary name is gone: nothing is left to remove on a signal.
    removed_on_interrupt_->release();
}

void staged_file::commit()
{
    finish();
    rename_into_place();
}

staged_file& staged_outputs::add(const std::string& target)
{
    files_.push_back(std::make_unique<staged_file>(target));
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

}  // namespace image_files
