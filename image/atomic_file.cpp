#include "image/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Follows symbolic links, so that a link's target is replaced, not the link.
// False with errno set for a link that leads nowhere (ENOENT) or in a loop
// (ELOOP): writing there would replace the link itself.
bool resolveLinks(const std::string& path, std::string& target) {
    target = path;
#ifndef _WIN32
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
#endif
    return true;
}

// The temporary file's name beside `destination`. Where the destination's own
// name leaves no room for the suffix within the file system's limit, a hash of
// it stands in, so that every name that can be written can be replaced.
std::string temporaryName(const std::string& destination, const std::string& suffix) {
#ifdef _WIN32
    const size_t slash = destination.find_last_of("/\\");
#else
    const size_t slash = destination.rfind('/');
#endif
    const std::string folder =
        slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    const std::string name = destination.substr(folder.size());
    long longest = 255;
#ifndef _WIN32
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit > 0) longest = limit;
#endif
    if (static_cast<long>(name.size() + suffix.size()) <= longest) return destination + suffix;
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return folder + "." + hex + suffix;
}

// The temporary file in flight, for the signal handler: written before it is
// armed and disarmed before it changes.
char pendingName[4096];
volatile std::sig_atomic_t pendingArmed = 0;

void removePendingAndRaise(int signal) {
    if (pendingArmed) {
#ifdef _WIN32
        _unlink(pendingName);
#else
        unlink(pendingName);
#endif
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void armPending(const std::string& name) {
    pendingArmed = 0;
    if (name.size() >= sizeof pendingName) return;  // too long to keep: not removed
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before the arming
    pendingArmed = 1;
}

void disarmPending() { pendingArmed = 0; }

// The destination's permission bits (and owner, where the process may set it)
// on the new file, so that a replaced image stays as private as it was. Set-id
// and sticky bits mean nothing on an image and are not carried over.
void keepMode(int descriptor, const std::string& destination) {
#ifdef _WIN32
    (void)descriptor;
    (void)destination;
#else
    struct stat old {};
    if (stat(destination.c_str(), &old) != 0) return;
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        // Not ours to give away: the mode still holds.
    }
    if (fchmod(descriptor, old.st_mode & 0777) != 0) {
        // A file system without modes keeps its own.
    }
#endif
}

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

void AtomicFile::removeTemporaryOnSignals() {
    // A signal that the process was started to ignore (a background job's
    // SIGINT, nohup's SIGHUP) stays ignored.
    const auto handle = [](int signal) {
        if (std::signal(signal, removePendingAndRaise) == SIG_IGN)
            std::signal(signal, SIG_IGN);
    };
    handle(SIGINT);
    handle(SIGTERM);
#ifdef SIGHUP
    handle(SIGHUP);
#endif
}

bool AtomicFile::open(const std::string& destination) {
    discard();
    if (!resolveLinks(destination, destination_)) return false;
    if (isOtherThanRegularFile(destination_)) {
        stream_ = std::fopen(destination_.c_str(), "wb");
        return stream_ != nullptr;
    }
    // Beside the destination, so that the rename stays within one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            temporaryName(destination_, ".tmp" + std::to_string(currentProcessId()) + "-" +
                                            std::to_string(attempt));
        const int descriptor = createExclusive(name);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        armPending(name);
        keepMode(descriptor, destination_);
#ifdef _WIN32
        stream_ = _fdopen(descriptor, "wb");
#else
        stream_ = fdopen(descriptor, "wb");
#endif
        if (stream_ == nullptr) {
            const int error = errno;
#ifdef _WIN32
            _close(descriptor);
#else
            close(descriptor);
#endif
            disarmPending();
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
    if (written && !closed) error = errno;
    stream_ = nullptr;
    bool done = written && closed;
    if (done && !temporary_.empty()) {
        done = replaceFile(temporary_, destination_);
        error = errno;
    }
    if (done) {
        disarmPending();
        temporary_.clear();
    }
    discard();
    errno = error;
    return done;
}

void AtomicFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        disarmPending();
        std::remove(temporary_.c_str());
    }
    temporary_.clear();
}
