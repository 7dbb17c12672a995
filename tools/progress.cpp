/*
 * Decides once whether standard error is a terminal, then rewrites a single line there, using
 * carriage returns, until the destructor blanks it.
 */
#include "tools/progress.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

Progress::Progress(int total) : total_(total), enabled_(isatty(fileno(stderr)) != 0) {}

Progress::~Progress() {
    if (shown_) std::fputs("\r                                        \r", stderr);
}

void Progress::frameDone(int done) {
    if (!enabled_ || done >= total_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < 1.0 || (shown_ && now - lastShown_ < std::chrono::milliseconds(250))) return;
    // Average time per finished frame times the frames left: 3 of 12 done after 6 s gives 18 s.
    const double left = elapsed / done * (total_ - done);
    std::fprintf(stderr, "\rframe %d/%d, about %.0f s left   ", done, total_, left);
    std::fflush(stderr);
    lastShown_ = now;
    shown_ = true;
}
