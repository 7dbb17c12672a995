#pragma once

#include <cstddef>
#include <cstdint>

// The cleaning rules of scene text, kept in one place for the parser and the
// checker: "//" starts a comment that runs to the end of its line, and tab, LF,
// CR and space are dropped. Bytes arrive in pieces of any size and no line is
// held; `keep(c, line)` receives every byte that stays, with its line from 1.
template <typename Keep>
class SceneTextCleaner {
public:
    explicit SceneTextCleaner(Keep keep) : keep_(keep) {}

    void feed(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) take(bytes[i]);
    }

    // Gives a slash that the end of the text left waiting.
    void finish() {
        if (slash_) keep_('/', line_);
        slash_ = false;
    }

private:
    void take(char c) {
        if (inComment_) {
            inComment_ = c != '\n';
        } else if (c == '/') {
            // A slash waits for the next byte: a second one starts a comment.
            inComment_ = slash_;
            slash_ = !slash_;
        } else {
            finish();
            if (c != '\t' && c != '\n' && c != '\r' && c != ' ') keep_(c, line_);
        }
        if (c == '\n') ++line_;
    }

    Keep keep_;
    int64_t line_ = 1;
    bool slash_ = false;
    bool inComment_ = false;
};
