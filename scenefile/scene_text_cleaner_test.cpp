#include "scenefile/scene_text_cleaner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// What the cleaning keeps of the text, fed to it in pieces of `piece` bytes.
std::string cleaned(const std::string& raw, size_t piece) {
    std::string kept;
    const auto keep = [&kept](char c, int64_t /*line*/) { kept += c; };
    SceneTextCleaner<decltype(keep)> cleaner(keep);
    for (size_t at = 0; at < raw.size(); at += piece)
        cleaner.feed(raw.data() + at, std::min(piece, raw.size() - at));
    cleaner.finish();
    return kept;
}

}  // namespace

// Whole, and a byte at a time: a "//" or a line end split between two pieces
// counts as in one.
TEST(SceneTextCleaner, DropsCommentsAndWhitespace) {
    struct Case {
        std::string raw, clean;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"// only a comment\n   \t\n", ""},
             Case{"Version . Major = 1 ;", "Version.Major=1;"},
             Case{"a = 0.5, 0.5, 0.5;\r\nb=1;\r\n", "a=0.5,0.5,0.5;b=1;"},
             Case{"A{x=1//2;}\nB", "A{x=1B"},
             Case{"x=a/ /b;", "x=a//b;"},
             Case{"last line without LF", "lastlinewithoutLF"},
             Case{std::string("n\0u\vl\x80", 6), std::string("n\0u\vl\x80", 6)},
         }) {
        EXPECT_EQ(cleaned(c.raw, std::max<size_t>(c.raw.size(), 1)), c.clean) << c.raw;
        EXPECT_EQ(cleaned(c.raw, 1), c.clean) << c.raw;
    }
}
