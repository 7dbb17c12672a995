#include "scenefile/scene_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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
    EntryMap entries;
    SectionSet sections;
    Parsed parsed;
    parsed.ok = parseSceneBytes(text.data(), text.size(), entries, sections) ==
                ParseResult::WellFormed;
    for (const ByteString& s : sections) parsed.sections.emplace_back(s.data(), s.length());
    for (const auto& [k, v] : entries)
        parsed.entries.emplace_back(std::string(k.data(), k.length()), v.data());
    return parsed;
}

}  // namespace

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
             {"S{a = 0.5, 0.5;\r\n// b=2;\n\tb=1;}",
              {"S"},
              {{"S/a", "0.5,0.5"}, {"S/b", "1"}}},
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
    const std::string good = "Old{k=v;}", bad = "New{k=v;}New{}";
    ASSERT_EQ(parseSceneBytes(good.data(), good.size(), entries, sections),
              ParseResult::WellFormed);
    EXPECT_EQ(parseSceneBytes(bad.data(), bad.size(), entries, sections),
              ParseResult::Malformed);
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

// A file of `size` bytes that begins with `start`, the rest a hole that reads
// as NUL bytes and takes no room.
std::string writeSparseFile(const std::string& start, int64_t size) {
    // A name of this process's own, as test programs may run side by side.
    const std::string path = ::testing::TempDir() + "orbshade_sparse_scene_" +
                             std::to_string(getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "";
    const bool written = std::fwrite(start.data(), 1, start.size(), file) == start.size() &&
                         std::fseek(file, static_cast<long>(size - 1), SEEK_SET) == 0 &&
                         std::fputc('\0', file) == 0;
    return std::fclose(file) == 0 && written ? path : "";
}

}  // namespace

TEST(SceneParser, EndlessInputFailsWithinItsLimits) {
    // Bytes that all stay in the text (NUL without end) run into the memory
    // budget; bytes that all drop (a comment that never ends) into the read limit.
    const std::string comment = writeSparseFile("Scene{}//", kMaxSceneFileBytes + 1);
    ASSERT_FALSE(comment.empty());
    for (const std::string& path : {std::string("/dev/zero"), comment}) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        EntryMap entries;
        SectionSet sections;
        const int64_t before = sceneMemory::inUse();
        EXPECT_EQ(parseSceneFile(file, entries, sections), ParseResult::TooLarge) << path;
        std::fclose(file);
        EXPECT_TRUE(sections.empty()) << path;
        EXPECT_EQ(sceneMemory::inUse(), before) << path;
    }
    std::remove(comment.c_str());
}

TEST(SceneParser, FileOfManySmallSectionsStaysInTheBudget) {
    // Each section costs hundreds of bytes for a few bytes of text: 4 million
    // of them would need several GiB.
    std::string text;
    for (int i = 0; i < 4000000; ++i) text += "S" + std::to_string(i) + "{K=1;}";
    EntryMap entries;
    SectionSet sections;
    const int64_t before = sceneMemory::inUse();
    EXPECT_EQ(parseSceneBytes(text.data(), text.size(), entries, sections),
              ParseResult::TooLarge);
    EXPECT_TRUE(entries.empty() && sections.empty());
    EXPECT_EQ(sceneMemory::inUse(), before);
    // The emptied containers take a well-formed text again.
    EXPECT_EQ(parseSceneBytes("A{x=1;}", 7, entries, sections), ParseResult::WellFormed);
    EXPECT_EQ(entries.size(), 1u);
}
