#include "scenefile/scene_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Sections = std::vector<std::string>;

struct Parsed {
    bool ok = false;
    Sections sections;
    Entries entries;
};

Parsed parse(const std::string& text) {
    std::istringstream in(text);
    EntryMap entries;
    SectionSet sections;
    Parsed parsed;
    parsed.ok = parseSceneText(in, entries, sections);
    for (const ByteString& s : sections) parsed.sections.emplace_back(s.data(), s.length());
    for (const auto& [k, v] : entries)
        parsed.entries.emplace_back(std::string(k.data(), k.length()), v.data());
    return parsed;
}

std::string cleaned(const std::string& text) {
    std::istringstream in(text);
    const ByteString s = readSceneText(in);
    return std::string(s.data(), s.length());
}

}  // namespace

TEST(SceneText, DropsCommentsAndWhitespace) {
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
        EXPECT_EQ(cleaned(c.raw), c.clean) << c.raw;
    }
}

TEST(SceneParser, WellFormedTexts) {
    struct Case {
        std::string text;
        Sections sections;
        Entries entries;
    };
    const std::string bom = "\xEF\xBB\xBF";
    for (const Case& c : std::vector<Case>{
             {"", {}, {}},
             {"abc", {}, {}},
             {"Scene{Version.Major=1;Version.Minor=1;}",
              {"Scene"},
              {{"Scene/Version.Major", "1"}, {"Scene/Version.Minor", "1"}}},
             {"Scene {\n Version.Major\n = 1 ;\n}", {"Scene"}, {{"Scene/Version.Major", "1"}}},
             {"A{x=1;x=2;}", {"A"}, {{"A/x", "1"}}},
             {"{x=1;}", {""}, {{"/x", "1"}}},
             {"A{}", {"A"}, {}},
             {"A{{x=1;}}B{y=2;}", {"A", "B"}, {{"A/x", "1"}, {"B/y", "2"}}},
             {"A{k{}=1;}", {"A"}, {{"A/k", "1"}}},
             {"A{x=1;}}B{y=2;}", {"A", "}B"}, {{"A/x", "1"}, {"}B/y", "2"}}},
             {"A{x=1;}trailing", {"A"}, {{"A/x", "1"}}},
             {"A{x=a=b;}", {"A"}, {{"A/x", "a=b"}}},
             {"A{x;y=1;}", {"A"}, {{"A/x;y", "1"}}},
             {"a/b{c=1;}a{b/c=2;}", {"a", "a/b"}, {{"a/b/c", "1"}}},
             {bom + "S{x=1;}", {bom + "S"}, {{bom + "S/x", "1"}}},
             // A key left open by its section's end starts the next name.
             {"A{k{}}B{x=1;}", {"A", "kB"}, {{"kB/x", "1"}}},
         }) {
        const Parsed p = parse(c.text);
        EXPECT_TRUE(p.ok) << c.text;
        EXPECT_EQ(p.sections, c.sections) << c.text;
        EXPECT_EQ(p.entries, c.entries) << c.text;
    }
}

TEST(SceneParser, MalformedTextsFailWithEmptyContainers) {
    for (const std::string text : {
             "A{x=1;}A{y=2;}",  // a section twice
             "{x=1;}{y=2;}",    // an empty name twice
             "A{x=1;",          // end in Body
             "A{x",             // end in Key
             "A{x=1",           // end in Value
             "A{=1;}",          // empty key
             "A{x}",            // "}" inside a key
             "A{x=1}",          // "}" inside a value
             "A{x=1{;}",        // "{" inside a value
             "A{x=;}",          // empty value
             "A{x=1;;}",        // ";" starts a key that meets "}"
             "A{x=1//2;}",      // the comment cuts into a value
         }) {
        const Parsed p = parse(text);
        EXPECT_FALSE(p.ok) << text;
        EXPECT_TRUE(p.sections.empty()) << text;
        EXPECT_TRUE(p.entries.empty()) << text;
    }
    const std::string nulNames("A\0x{}A\0y{}", 10);
    EXPECT_FALSE(parse(nulNames).ok) << "names equal up to a NUL";
}

TEST(SceneParser, FailureAlsoEmptiesWhatTheContainersHeldBefore) {
    EntryMap entries;
    SectionSet sections;
    std::istringstream good("Old{k=v;}");
    ASSERT_TRUE(parseSceneText(good, entries, sections));
    std::istringstream bad("New{k=v;}New{}");
    EXPECT_FALSE(parseSceneText(bad, entries, sections));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(sections.empty());
}

TEST(SceneParser, KeyLongerThanTheScratchBufferIsStoredWhole) {
    const std::string key(1000, 'k');
    const Parsed p = parse("S{" + key + "=v;}");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.entries, (Entries{{"S/" + key, "v"}}));
}

namespace {

// What the scene-file side holds between parses, once its lasting scratch
// strings exist.
int64_t memoryAtRest() {
    std::istringstream in("A{x=1;}");
    EntryMap entries;
    SectionSet sections;
    parseSceneText(in, entries, sections);
    entries.clear();
    sections.clear();
    return sceneMemory::inUse();
}

// An endless stream of one byte after an optional start, held in no memory:
// what /dev/zero or a file without line ends gives.
class EndlessBuffer : public std::streambuf {
public:
    EndlessBuffer(std::string start, char fill) : start_(std::move(start)), fill_(fill) {
        std::fill(std::begin(block_), std::end(block_), fill_);
        setg(start_.data(), start_.data(), start_.data() + start_.size());
    }

protected:
    int_type underflow() override {
        setg(block_, block_, block_ + sizeof block_);
        return traits_type::to_int_type(fill_);
    }

private:
    std::string start_;
    char fill_;
    char block_[1 << 16];
};

}  // namespace

TEST(SceneParser, EndlessInputFailsWithinItsLimits) {
    // Bytes that all stay in the text (NUL) run into the memory budget; bytes
    // that all drop (a comment that never ends) into the read limit.
    for (const auto& [start, fill] : {std::pair<std::string, char>{"", '\0'},
                                      std::pair<std::string, char>{"Scene{}//", 'x'}}) {
        EndlessBuffer buffer(start, fill);
        std::istream in(&buffer);
        EntryMap entries;
        SectionSet sections;
        const int64_t before = memoryAtRest();
        EXPECT_FALSE(parseSceneText(in, entries, sections));
        EXPECT_TRUE(sections.empty());
        EXPECT_EQ(sceneMemory::inUse(), before);
    }
}

TEST(SceneParser, FileOfManySmallSectionsStaysInTheBudget) {
    // Each section costs hundreds of bytes for a few bytes of text: 4 million
    // of them would need several GiB.
    std::string text;
    for (int i = 0; i < 4000000; ++i) text += "S" + std::to_string(i) + "{K=1;}";
    EntryMap entries;
    SectionSet sections;
    const int64_t before = memoryAtRest();
    EXPECT_EQ(parseSceneBytes(text.data(), text.size(), entries, sections),
              ParseResult::TooLarge);
    EXPECT_TRUE(entries.empty() && sections.empty());
    EXPECT_EQ(sceneMemory::inUse(), before);
    // A well-formed text in memory parses as its stream does.
    EXPECT_EQ(parseSceneBytes("A{x=1;}", 7, entries, sections), ParseResult::WellFormed);
    EXPECT_EQ(entries.size(), 1u);
}
