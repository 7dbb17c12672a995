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
// armed and disarmed before it changes. A name is armed before its file is
// made and disarmed only once the file is gone or has its own name, so that no
// signal falls between the two: the handler's unlink of a name that is not
// there yet, or any more, does nothing. The name holds this process's id, so no
// one else's file has it (at most a leftover of an earlier process of that id).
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
    // The default action, which ends the process (on POSIX once the handler returns).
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

#ifndef _WIN32
// The signals whose default action ends the process, with a core dump or
// without; the real-time ones come from their range.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

void removePendingOn(int signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return;
    // Ignored (a background job's SIGINT, nohup's SIGHUP, a window's SIGPIPE) or
    // handled already (a sanitizer's SIGSEGV): left so.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction removing {};
    removing.sa_handler = removePendingAndRaise;
    sigfillset(&removing.sa_mask);  // no other handler runs before the process ends
    sigaction(signal, &removing, nullptr);
}
#endif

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

// Gives the file `from` the name `to` only if no file has that name: false
// with errno set, EEXIST when one has.
bool claimName(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                              ? EACCES
                                                                        : EIO;
    return false;
#else
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system (EINVAL) or kernel (ENOSYS) that cannot rename so: a link,
    // which never replaces either.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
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
#ifdef _WIN32
    // A signal that the process was started to ignore stays ignored.
    for (const int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, removePendingAndRaise) == SIG_IGN)
            std::signal(signal, SIG_IGN);
#else
    for (const int signal : kEndingSignals) removePendingOn(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) removePendingOn(signal);
#endif
#endif
}

bool AtomicFile::open(const std::string& destination) {
    discard();
    asNew_ = false;
    if (!resolveLinks(destination, destination_)) return false;
    if (isOtherThanRegularFile(destination_)) {
        stream_ = std::fopen(destination_.c_str(), "wb");
        return stream_ != nullptr;
    }
    return makeTemporary();
}

bool AtomicFile::openNew(const std::string& name) {
    discard();
    asNew_ = true;
    destination_ = name;
    return makeTemporary();
}

// Beside the destination, so that the rename stays within one file system.
bool AtomicFile::makeTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            temporaryName(destination_, ".tmp" + std::to_string(currentProcessId()) + "-" +
                                            std::to_string(attempt));
        armPending(name);
        const int descriptor = createExclusive(name);
        if (descriptor < 0) {
            disarmPending();
            if (errno == EEXIST) continue;
            return false;
        }
        if (!asNew_) keepMode(descriptor, destination_);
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
            std::remove(name.c_str());
            disarmPending();
            errno = error;
            return false;
        }
        temporary_ = name;
        return true;
    }
    return false;  // errno is EEXIST
}

// Flushes and closes the stream; false with errno set.
bool AtomicFile::finish() {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (written && !closed) error = errno;
    stream_ = nullptr;
    errno = error;
    return written && closed;
}

bool AtomicFile::commit() {
    if (stream_ == nullptr || asNew_) {
        errno = stream_ == nullptr ? EBADF : EINVAL;
        return false;
    }
    bool done = finish();
    int error = errno;
    if (done && !temporary_.empty()) {
        done = replaceFile(temporary_, destination_);
        error = errno;
    }
    if (done) {
        temporary_.clear();
        disarmPending();
    }
    discard();
    errno = error;
    return done;
}

bool AtomicFile::commitAsNew(const std::string& name) {
    if (!asNew_ || temporary_.empty()) {
        errno = asNew_ ? EBADF : EINVAL;
        return false;
    }
    const bool whole = stream_ == nullptr || finish();
    if (whole && claimName(temporary_, name)) {
        temporary_.clear();
        disarmPending();
        return true;
    }
    const int error = errno;
    if (!whole || error != EEXIST) discard();
    errno = error;
    return false;
}

void AtomicFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        disarmPending();  // only once it is gone
    }
    temporary_.clear();
}
