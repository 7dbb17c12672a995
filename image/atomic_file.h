#pragma once

#include <cstdio>
#include <string>

// A file that replaces its destination only once it is whole: the bytes go to
// a temporary file in the destination's folder, with the destination's mode,
// renamed over the destination by commit(). On failure, or without a commit,
// the temporary file is removed and the destination is as it was. A link is
// followed to its target; a link that leads nowhere or in a loop is refused. A
// destination that exists and is not a regular file (a device such as
// /dev/null, a pipe) is written directly.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // From now on SIGINT, SIGTERM and SIGHUP remove the temporary file in
    // flight (one at a time) before they end the process as they would have.
    static void removeTemporaryOnSignals();

    // False with errno set when the file cannot be made.
    bool open(const std::string& destination);
    std::FILE* stream() const { return stream_; }
    // Closes and renames; false with errno set, the destination then unchanged.
    bool commit();

private:
    void discard();

    std::FILE* stream_ = nullptr;
    std::string destination_;
    std::string temporary_;  // empty when writing the destination directly
};
