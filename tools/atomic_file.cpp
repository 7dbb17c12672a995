/*
 * Writes a file under a temporary name and moves it over the destination once it is whole. open()
 * chooses the place and makes the stream, commit() flushes, closes and renames, and discard(),
 * which open(), commit() and the destructor call too, closes and removes what is left. The state
 * lies in stream_ and temporary_: a stream with an empty temporary_ means that the destination is
 * being written directly.
 */
#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Follows symbolic links, so that a link's target is replaced, not the link.
std::string resolveLinks(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
#endif
}

// A path that stat cannot examine, such as one that does not exist yet, gives false, so that
// open() goes on to make a temporary file.
bool isOtherThanRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

int currentProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A new file that did not exist before, readable as fopen would make it.
int createExclusive(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

AtomicFile::~AtomicFile() {
    // The caller may still report the errno of the failure that ends the file.
    const int error = errno;
    discard();
    errno = error;
}

bool AtomicFile::open(const std::string& destination) {
    discard();
    destination_ = resolveLinks(destination);
    // A device or pipe has to be written in place, since a rename would put a plain file where it
    // stood. temporary_ stays empty, so commit() skips the rename.
    if (isOtherThanRegularFile(destination_)) {
        stream_ = std::fopen(destination_.c_str(), "wb");
        return stream_ != nullptr;
    }
    // Beside the destination, so that the rename stays within one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = destination_ + ".tmp" + std::to_string(currentProcessId()) +
                                 "-" + std::to_string(attempt);
        const int descriptor = createExclusive(name);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
#ifdef _WIN32
        stream_ = _fdopen(descriptor, "wb");
#else
        stream_ = fdopen(descriptor, "wb");
#endif
        // The descriptor still has no stream to close it and temporary_ is not set yet, so
        // discard() could clean up neither.
        if (stream_ == nullptr) {
            const int error = errno;
#ifdef _WIN32
            _close(descriptor);
#else
            close(descriptor);
#endif
            std::remove(name.c_str());
            errno = error;
            return false;
        }
        temporary_ = name;
        return true;
    }
    return false;  // errno is EEXIST
}

bool AtomicFile::commit() {
    if (stream_ == nullptr) {
        errno = EBADF;
        return false;
    }
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    // The first failure is the one reported: an error of fclose counts when the flush before it
    // went well.
    if (written && !closed) error = errno;
    // fclose ends the stream even when it fails, so discard() below must not close it again.
    stream_ = nullptr;
    bool done = written && closed;
    if (done && !temporary_.empty()) {
        done = replaceFile(temporary_, destination_);
        error = errno;
    }
    // After a failed rename the name is kept, for discard() to remove the temporary file.
    if (done) temporary_.clear();
    discard();
    errno = error;
    return done;
}

void AtomicFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}
