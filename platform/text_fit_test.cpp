#include "platform/text_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "a", "é", "€", an emoji and "b": sequences of 1, 2, 3, 4 and 1 bytes.
const std::string kMixed =
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
    "b";

struct Font {
    int32_t advance[256];
    explicit Font(int32_t width) {
        for (int32_t& pixels : advance) pixels = width;
    }
};

std::string shown(const std::string& text, const FittedLine& line) {
    return text.substr(0, size_t(line.length)) + (line.cut ? kCutMark : "");
}

}  // namespace

TEST(TextFit, PrefixesEndAtWholeCharacters) {
    // For each `most` from -1 to 12: the prefix ends before the character that
    // byte `most` belongs to, or with the text.
    const int32_t expected[] = {0, 0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
    for (int32_t most = -1; most <= 12; ++most)
        EXPECT_EQ(wholeCharacterPrefix(kMixed.data(), int32_t(kMixed.size()), most),
                  expected[most + 1])
            << "at most " << most;
    // Not UTF-8: a run of continuation bytes, a lead byte without its
    // continuation.
    EXPECT_EQ(wholeCharacterPrefix("\x80\x80\x80\x80\x80\x80", 6, 5), 5);
    EXPECT_EQ(wholeCharacterPrefix("\xC3\x61", 2, 1), 1);
}

TEST(TextFit, LinesWiderThanTheBoxAreCutWithAMark) {
    const Font fixed(6);
    Font noWidthZ(6);
    noWidthZ.advance['z'] = 0;
    struct Case {
        std::string text;
        int32_t width;
        const Font& font;
        std::string shown;
        int32_t pixels;
    };
    for (const Case& c : {
             Case{"12 ms", 80, fixed, "12 ms", 30},
             Case{"abcdef", 36, fixed, "abcdef", 36},  // exactly as wide as the box
             Case{"abcdefg", 36, fixed, "abc...", 18},
             Case{"ab\xC3\xA9xxxxxxxxxx", 36, fixed, "ab...", 12},  // not inside the é
             Case{kMixed + kMixed, 60, fixed, "a\xC3\xA9\xE2\x82\xAC...", 36},
             Case{"abcdef", 10, fixed, "a", 6},  // no room for the mark
             Case{"\xC3\xA9z", 11, fixed, "", 0}, Case{"abc", 0, fixed, "", 0},
             Case{"", 40, fixed, "", 0},
             Case{"zzzz", 2, noWidthZ, "zz", 2},  // no width counts as one pixel
         }) {
        const FittedLine line =
            fitLine(c.text.data(), int32_t(c.text.size()), c.width, c.font.advance);
        EXPECT_EQ(shown(c.text, line), c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(line.width, c.pixels) << c.text << " in " << c.width;
    }
}

// A line of a billion bytes, of which only those that can fit are there to be
// read: the sanitizers see a read beyond them.
TEST(TextFit, ReadsNoMoreThanFits) {
    const Font fixed(6);
    const std::vector<char> text(641, '1');
    const FittedLine line = fitLine(text.data(), 1 << 30, 640, fixed.advance);
    EXPECT_EQ(line.length, 103);  // 618 pixels, and 18 for the mark
    EXPECT_TRUE(line.cut);
    EXPECT_EQ(line.width, 618);
}
