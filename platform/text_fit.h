#pragma once

#include <cstdint>

// How much of a line of text a box shows. The backends draw with 8-bit system
// fonts, a glyph a byte, so that a font is the pen's advance for each byte;
// a text is UTF-8 where it is not plain ASCII, and is cut between characters.

// Follows a line that was cut short.
constexpr const char* kCutMark = "...";

struct FittedLine {
    int32_t length = 0;  // the bytes of the text to draw
    bool cut = false;    // kCutMark is drawn after them
    int32_t width = 0;   // the pixels that those bytes take
};

// The whole text when it fits in `width` pixels; otherwise the longest prefix
// that ends at a whole character and leaves room for kCutMark after it, or,
// in a box too narrow for the mark, the longest whole-character prefix that
// fits. A glyph of no width counts as one pixel, so that at most `width` + 1
// bytes of the text are read, however long it is.
FittedLine fitLine(const char* text, int32_t length, int32_t width,
                   const int32_t (&advance)[256]);

// The length of the longest prefix of `text` (`length` bytes) that holds at
// most `most` bytes and does not end inside a UTF-8 sequence. Bytes that are
// not UTF-8 (a continuation byte more than three bytes from a lead byte) count
// as characters of their own.
int32_t wholeCharacterPrefix(const char* text, int32_t length, int32_t most);
