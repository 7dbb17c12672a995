#include "platform/text_fit.h"

namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int32_t advanceOf(const int32_t (&advance)[256], char c) {
    const int32_t pixels = advance[static_cast<unsigned char>(c)];
    return pixels > 0 ? pixels : 1;
}

}  // namespace

int32_t wholeCharacterPrefix(const char* text, int32_t length, int32_t most) {
    if (most >= length) return length;
    if (most <= 0) return 0;
    // A sequence is a lead byte and at most three continuation bytes: the cut
    // goes before the lead byte of the one that the byte after it continues.
    for (int32_t end = most; end >= 0 && end > most - 4; --end)
        if (!continuationByte(text[end])) return end;
    return most;
}

FittedLine fitLine(const char* text, int32_t length, int32_t width,
                   const int32_t (&advance)[256]) {
    FittedLine line;
    while (line.length < length && line.width + advanceOf(advance, text[line.length]) <= width)
        line.width += advanceOf(advance, text[line.length++]);
    if (line.length == length) return line;

    // Cut short: back to a whole character, with room for the mark if it fits.
    int32_t mark = 0;
    for (const char* c = kCutMark; *c != '\0'; ++c) mark += advanceOf(advance, *c);
    line.cut = mark <= width;
    if (line.cut)
        while (line.length > 0 && line.width + mark > width)
            line.width -= advanceOf(advance, text[--line.length]);
    const int32_t whole = wholeCharacterPrefix(text, length, line.length);
    while (line.length > whole) line.width -= advanceOf(advance, text[--line.length]);
    return line;
}
