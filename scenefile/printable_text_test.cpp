#include "scenefile/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::string text, printed;
};

// Each kind of byte a terminal may take for a control, and text that it
// shows as written.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"Sphere0", "Sphere0"},
        {"", ""},
        // C0 controls, DEL and NUL.
        {"Mat\x1b[31merial0", "Mat\\x1b[31merial0"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\n\r\x1f", "\\x09\\x0a\\x0d\\x1f"},
        {"x\x7fy", "x\\x7fy"},
        {" ~", " ~"},
        // Raw C1 bytes, outside UTF-8.
        {"a\x9b"
         "31mb",
         "a\\x9b31mb"},
        {"\x80\x9f", "\\x80\\x9f"},
        // C1 controls as UTF-8: U+009B, U+0080, U+009F.
        {"a\xc2\x9b"
         "31mb",
         "a\\xc2\\x9b31mb"},
        {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        // UTF-8 text: U+00A0 just above the C1 controls, two-byte letters,
        // three-byte signs, a four-byte emoji (whose bytes include 0x9F and 0x98).
        {"\xc2\xa0", "\xc2\xa0"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         "Gr\xc3\xb6\xc3\x9f"
         "e"},
        {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        // Invalid UTF-8: a lead byte cut short or before a non-continuation,
        // overlong forms (of ESC and of U+009B), a surrogate, beyond U+10FFFF,
        // stray continuation bytes. Bytes from 0xA0 up stay (Latin-1 text).
        {"\xc2", "\xc2"},
        {"\xc2"
         "a",
         "\xc2"
         "a"},
        {"\xc2\xc2\x9b", "\xc2\\xc2\\x9b"},
        {"\xe2\x82", "\xe2\\x82"},
        {"\xc0\x9b", "\xc0\\x9b"},
        {"\xe0\x82\x9b", "\xe0\\x82\\x9b"},
        {"\xed\xa0\x80", "\xed\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
        {"\xf5\xbf", "\xf5\xbf"},
        {"\xbf\x9b\xa0", "\xbf\\x9b\xa0"},
        {"Gr\xf6\xdf"
         "e",
         "Gr\xf6\xdf"
         "e"},
    };
    return all;
}

}  // namespace

TEST(PrintableText, EscapesEveryControlAndKeepsText) {
    for (const Case& c : cases()) EXPECT_EQ(printable(c.text), c.printed) << c.printed;
}

// What it prints holds nothing more to escape, also where two of its results
// meet (a file name, then a message).
TEST(PrintableText, PrintedTextIsSafeAlsoWhenJoined) {
    for (const Case& a : cases()) {
        EXPECT_EQ(printable(a.printed), a.printed);
        for (const Case& b : cases())
            EXPECT_EQ(printable(a.printed + b.printed), a.printed + b.printed)
                << a.printed << " + " << b.printed;
    }
}
