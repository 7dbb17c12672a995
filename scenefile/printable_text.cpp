#include "scenefile/printable_text.h"

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two to four bytes that begins at
// text[at], or 0 where none does: a byte below 0x80, a stray continuation
// byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a
// sequence cut short.
size_t sequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The second byte's range rules out the overlong forms, the surrogates and
    // the code points beyond U+10FFFF; the later bytes may be any continuation.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
    return length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](char c) {
        static const char kHex[] = "0123456789abcdef";
        const unsigned char byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escape(text[i]);
            else
                out += text[i];
            ++i;
            continue;
        }
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Outside UTF-8, 0x80 to 0x9F are C1 controls to an 8-bit terminal.
            if (byte <= 0x9F)
                escape(text[i]);
            else
                out += text[i];
            ++i;
            continue;
        }
        // U+0080 to U+009F are C2 80 to C2 9F.
        const bool control = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        for (const size_t end = i + length; i < end; ++i) {
            if (control)
                escape(text[i]);
            else
                out += text[i];
        }
    }
    return out;
}
