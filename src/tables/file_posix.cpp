// The file layer on POSIX systems: a file descriptor, pread/pwrite, flock for the one-writer
// lock and fdatasync for the sync.
#include "file.h"
#include "file_p.h"

#include "error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using detail::errnoText;
using detail::injectedFault;

namespace {
// On POSIX, handle_ holds the file descriptor itself, so converting it back to int gives the
// descriptor.
int fdOf(intptr_t handle) { return int(handle); }
} // namespace

File::File(const std::string &path, Mode mode) : path_(path)
{
    // Create truncates a file that already exists. The mode 0644 on the next line applies only
    // when open actually creates the file.
    const int flags = mode == ReadOnly ? O_RDONLY : mode == ReadWrite ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
    // O_CLOEXEC keeps the descriptor from passing into processes started through exec.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        failFile(path, "не удаётся открыть: " + errnoText(errno));
    struct stat st;
    // Folders, devices and pipes are refused. The descriptor is closed before the throw because
    // the constructor does not complete, so ~File never runs for this object.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        failFile(path, e == EISDIR ? "это папка, а не файл" : "это не обычный файл");
    }
    handle_ = fd;
    // The size comes from the same fstat call, which is why sizeWhenOpened needs no system call
    // later.
    openedSize_ = st.st_size;
}

std::optional<File> File::createNew(const std::string &path, std::string &why)
{
    why.clear();
    // O_EXCL makes the open fail with EEXIST when any entry of that name exists, and O_NOFOLLOW
    // ensures a link is never followed. On EEXIST, `why` is left empty, which tells the caller
    // "name taken" apart from a real failure.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EEXIST)
            why = errnoText(errno);
        return std::nullopt;
    }
    File file;
    file.handle_ = fd;
    file.path_ = path;
    return file;
}

void File::close()
{
    // close can be called more than once; after the first call it does nothing but clear the
    // fields.
    if (handle_ != kClosed)
        ::close(fdOf(handle_)); // releases the lock with it
    handle_ = kClosed;
    locked_ = false;
}

int64_t File::size() const
{
    struct stat st;
    if (::fstat(fdOf(handle_), &st) != 0)
        fail(nullptr, errnoText(errno));
    return st.st_size;
}

size_t File::readAt(void *buffer, size_t n, int64_t offset) const
{
    size_t done = 0;
    while (done < n) {
        // The fault check runs on every pass of the loop, so a read that needs several pread calls
        // counts as several reads.
        if (injectedFault(faults::Read))
            fail("ошибка чтения", errnoText(errno));
        ssize_t r = ::pread(fdOf(handle_), static_cast<char *>(buffer) + done, n - done, offset + int64_t(done));
        if (r < 0) {
            // An interrupted call is simply retried. A return of 0 means end of file, and the loop
            // stops with fewer than n bytes.
            if (errno == EINTR)
                continue;
            fail("ошибка чтения", errnoText(errno));
        }
        if (r == 0)
            break;
        done += size_t(r);
    }
    return done;
}

void File::writeAt(const void *buffer, size_t n, int64_t offset)
{
    size_t done = 0;
    while (done < n) {
        if (injectedFault(faults::Write))
            fail("ошибка записи", errnoText(errno));
        // pwrite may write only part of what it is asked to. The loop carries on from the byte
        // where it stopped until all n bytes are written or a failure throws.
        ssize_t r = ::pwrite(fdOf(handle_), static_cast<const char *>(buffer) + done, n - done, offset + int64_t(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail("ошибка записи", errnoText(errno));
        }
        done += size_t(r);
    }
}

void File::truncate(int64_t length)
{
    // For fault counting, a truncation counts as a write.
    if (injectedFault(faults::Write) || ::ftruncate(fdOf(handle_), length) != 0)
        fail("ошибка записи", errnoText(errno));
}

void File::sync()
{
    // fdatasync forces the data, and the metadata needed to read it back such as the size, onto
    // the disk.
    if (injectedFault(faults::Sync) || ::fdatasync(fdOf(handle_)) != 0)
        fail("ошибка записи на диск", errnoText(errno));
}

bool File::tryLock()
{
    // LOCK_NB makes flock return failure at once instead of waiting for the lock. Once the lock is
    // held, later calls return true without calling flock again.
    locked_ = locked_ || ::flock(fdOf(handle_), LOCK_EX | LOCK_NB) == 0;
    return locked_;
}

void Replacement::placeOver()
{
    // The permissions of the file replaced (not its owner: only the superuser may give that).
    struct stat old;
    // The permissions are copied only when the target exists and is a regular file. Otherwise the
    // new file keeps the permissions it was created with. The mask 07777 keeps the permission bits
    // and the setuid, setgid and sticky bits, and drops the file-type bits.
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fdOf(file_.handle_), old.st_mode & 07777) != 0)
        fail(errnoText(errno));
    // The new file is closed before the rename. rename then replaces target_ in one step.
    file_.close();
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(errnoText(errno));
}

// Names are bytes here: a name that is not UTF-8 (an old Cyrillic one) passes unchanged.
std::filesystem::path fsPath(const std::string &utf8) { return std::filesystem::path(utf8); }

// On POSIX, native() is the path's byte string, which is returned unchanged.
std::string utf8Path(const std::filesystem::path &path) { return path.native(); }

std::tm localTime(std::time_t t)
{
    // localtime_r writes into the local tm rather than into a shared static buffer.
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

} // namespace tables
