#pragma once

#include <cstdio>
#include <string>

// A file that takes its name only once it is whole: the bytes go to a temporary
// file in the destination's folder, which a commit then names. On failure, or
// without a commit, the temporary file is removed and the destination is as it
// was.
//
// open() and commit() replace the destination, with the destination's mode. A
// link is followed to its target; a link that leads nowhere or in a loop is
// refused. A destination that exists and is not a regular file (a device such
// as /dev/null, a pipe) is written directly.
//
// openNew() and commitAsNew() never replace anything: the file takes a name
// that no file has yet, or none.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // From now on every signal that would end the process (SIGINT, SIGTERM,
    // SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, ...; on Windows
    // SIGINT and SIGTERM) removes the temporary file in flight (one at a time)
    // before it ends the process as it would have. A signal that is ignored or
    // has a handler already is left as it is.
    static void removeTemporaryOnSignals();

    // A file that commit() puts in place of `destination`. False with errno set
    // when the file cannot be made.
    bool open(const std::string& destination);
    // A file that commitAsNew() names, its temporary file beside `name`.
    // Nothing at `name` is followed or written. False with errno set when the
    // file cannot be made.
    bool openNew(const std::string& name);
    std::FILE* stream() const { return stream_; }

    // After open(): closes and renames over the destination; false with errno
    // set, the destination then unchanged.
    bool commit();
    // After openNew(): closes the file (on the first call) and gives it `name`,
    // in the folder of openNew's name, only if no file has that name: an
    // existing file is never replaced. False with errno set: EEXIST when the
    // name is taken, the file then kept whole for another name; after any
    // other failure the file is gone.
    bool commitAsNew(const std::string& name);

private:
    bool makeTemporary();
    bool finish();
    void discard();

    std::FILE* stream_ = nullptr;
    std::string destination_;
    std::string temporary_;  // empty when writing the destination directly
    bool asNew_ = false;     // opened by openNew()
};
