#include "scenefile/scene_file_read.h"

#include <algorithm>
#include <cerrno>
#include <new>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::FILE* openRegularSceneFile(const char* fileName, SceneFileFault& fault, int& error) {
    fault = SceneFileFault::None;
    error = 0;
#ifdef _WIN32
    errno = 0;
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        fault = SceneFileFault::CannotOpen;
        error = errno;
        return nullptr;
    }
    // A named pipe or a device (CON, COM1) is no file on a disk, and a read of
    // it may wait for ever.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) == FILE_TYPE_DISK) return file;
    std::fclose(file);
    fault = SceneFileFault::NotRegular;
    return nullptr;
#else
    // Non-blocking: the open of a FIFO would otherwise wait for a writer.
    const int descriptor = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        fault = SceneFileFault::CannotOpen;
        error = errno;
        return nullptr;
    }
    // The kind of what was opened, not of what the name leads to by now.
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        fault = SceneFileFault::CannotRead;
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        fault = SceneFileFault::CannotRead;  // as a read of a folder fails
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        fault = SceneFileFault::NotRegular;
    } else {
        // Blocking again for the reads: they then wait only for the disk.
        const int flags = fcntl(descriptor, F_GETFL);
        std::FILE* file = nullptr;
        if (flags != -1 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
            file = fdopen(descriptor, "rb");
        if (file != nullptr) return file;
        fault = SceneFileFault::CannotOpen;
        error = errno;
    }
    close(descriptor);
    return nullptr;
#endif
}

namespace {

// The size of a regular file, or 0 for one whose size says nothing (a pipe).
int64_t sizeHint(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return 0;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
#endif
    return status.st_size;
}

// Appends the rest of the file to `out.bytes`, at most maxBytes in all; any
// byte beyond that makes the file too large, and so does memory that runs out.
void readRest(std::FILE* file, int64_t maxBytes, SceneFileBytes& out) {
    std::vector<char>& bytes = out.bytes;
    const size_t most = static_cast<size_t>(maxBytes);
    char piece[1 << 16];
    size_t count = 0;
    errno = 0;
    try {
        // A regular file's size, as far as the limit, in one allocation.
        bytes.reserve(static_cast<size_t>(std::min(sizeHint(file), maxBytes)));
        while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) {
            if (count > most - bytes.size()) {
                out.fault = SceneFileFault::TooLarge;
                break;
            }
            // Doubling, but never past the limit: a file of the largest size
            // is held in no more than its own bytes.
            if (bytes.size() + count > bytes.capacity())
                bytes.reserve(
                    std::min(most, std::max(bytes.capacity() * 2, bytes.size() + count)));
            bytes.insert(bytes.end(), piece, piece + count);
        }
    } catch (const std::bad_alloc&) {
        out.fault = SceneFileFault::TooLarge;
    }
    if (out.fault == SceneFileFault::None && std::ferror(file)) {
        out.fault = SceneFileFault::CannotRead;
        out.readError = errno != 0 ? errno : EIO;
    }
    if (out.fault != SceneFileFault::None) std::vector<char>().swap(bytes);
}

}  // namespace

SceneFileBytes readSceneFile(const char* fileName, SceneFileKinds kinds, int64_t maxBytes) {
    SceneFileBytes out;
    std::FILE* file = nullptr;
    if (kinds == SceneFileKinds::RegularOnly) {
        file = openRegularSceneFile(fileName, out.fault, out.readError);
    } else {
        errno = 0;
        file = std::fopen(fileName, "rb");
        if (file == nullptr) {
            out.fault = SceneFileFault::CannotOpen;
            out.readError = errno;
        }
    }
    if (file == nullptr) return out;
    readRest(file, maxBytes, out);
    std::fclose(file);
    return out;
}
