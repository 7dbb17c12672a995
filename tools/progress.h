#pragma once

#include <chrono>
#include <cstdio>

// "frame N/M, about S s left" on standard error while a long render runs: only
// when standard error is a terminal, only after the first second, at most a few
// times a second, and cleared at the end.
class Progress {
public:
    explicit Progress(int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void frameDone(int done);

private:
    using Clock = std::chrono::steady_clock;
    const int total_;
    const bool enabled_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
};
