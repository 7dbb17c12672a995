/*
 * Checks the tokenizer through the path of real text: a string goes through SceneTextCleaner,
 * whose kept bytes and lines feed SceneTokenizer, and a Recorder sink turns the calls it gets into
 * strings such as "2: entry x=1". The first test compares the whole list for well-formed texts.
 * The second looks at the verdict and the last string for malformed ones, which also shows that
 * nothing is reported after the fault.
 */
#include "scenefile/scene_tokenizer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenefile/scene_text_cleaner.h"

namespace {

// Goes by length, so a zero byte in the text would not cut the copy short.
std::string toString(const ByteString& text) {
    return std::string(text.data(), text.length());
}

// Writes down what the tokenizer finds, one line of text each, and refuses a
// section name that came before.
class Recorder : public SceneTokenSink {
public:
    std::vector<std::string> found;

    bool openSection(const ByteString& name, int64_t line) override {
        // Recorded before the name is checked, so a refused section still shows up as the last
        // thing found.
        record(line, "section " + toString(name));
        // insert() gives false in `second` for a name already in the set, which is the sink's way
        // to refuse a section.
        return names_.insert(toString(name)).second;
    }
    void entry(const ByteString& key, const ByteString& value, int64_t line) override {
        record(line, "entry " + toString(key) + "=" + toString(value));
    }
    void syntaxError(const SceneSyntaxError& error) override {
        // The fault appears as its enum number, then "key=value", then the brace if there is one:
        // "error 5 x=1 {".
        record(error.line, "error " + std::to_string(static_cast<int>(error.fault)) + " " +
                               toString(error.key) + "=" + toString(error.value) +
                               (error.brace != '\0' ? std::string(" ") + error.brace : ""));
    }
    void nestedOpen(int64_t line) override { record(line, "nested"); }
    void trailingName(const ByteString& name, int64_t line) override {
        record(line, "trailing " + toString(name));
    }

private:
    void record(int64_t line, const std::string& what) {
        found.push_back(std::to_string(line) + ": " + what);
    }
    std::set<std::string> names_;
};

struct Tokens {
    bool wellFormed = false;
    std::vector<std::string> found;
};

// The text cleaned and tokenized, with the line of each byte.
Tokens tokenize(const std::string& text) {
    Recorder recorder;
    SceneTokenizer tokenizer(recorder);
    // The result of take() is dropped on purpose: bytes keep coming after a fault, and the
    // tokenizer has to ignore them.
    const auto take = [&tokenizer](char c, int64_t line) { tokenizer.take(c, line); };
    SceneTextCleaner<decltype(take)> cleaner(take);
    cleaner.feed(text.data(), text.size());
    // Must come before the tokenizer's finish(), since it may still hand over a waiting slash.
    cleaner.finish();
    // Braced initializers are evaluated from left to right, so finish() adds its last report
    // before `found` is copied.
    return {tokenizer.finish(), recorder.found};
}

// Ends in a space, so that a case only appends the "key=value" part.
std::string error(SceneSyntaxFault fault) {
    return "error " + std::to_string(static_cast<int>(fault)) + " ";
}

}  // namespace

TEST(SceneTokenizer, SectionsAndEntriesWithTheLinesWhereTheyStart) {
    struct Case {
        std::string text;
        std::vector<std::string> found;
    };
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {"A\n{ x\n= 1;\ny=2; }", {"1: section A", "2: entry x=1", "4: entry y=2"}},
             {"\n\n{}", {"3: section "}},  // without a name, the brace's line
             {"A{\n{x=1;}\n}", {"1: section A", "2: nested", "2: entry x=1"}},
             // A key that a '{' interrupts goes on after its '}'.
             {"A{k\n{\n}ey=1;}", {"1: section A", "1: entry key=1"}},
             // A key left open by its section's end begins the next name.
             {"A{\nk{}\n}B{x=1;}", {"1: section A", "2: section kB", "3: entry x=1"}},
             {"A{}\nlast\nwords", {"1: section A", "2: trailing lastwords"}},
         }) {
        const Tokens tokens = tokenize(c.text);
        EXPECT_TRUE(tokens.wellFormed) << c.text;
        EXPECT_EQ(tokens.found, c.found) << c.text;
    }
}

TEST(SceneTokenizer, StopsAtTheFirstPlaceWhereTheTextGoesWrong) {
    using Fault = SceneSyntaxFault;
    struct Case {
        std::string text;
        std::string last;  // the last thing found; nothing comes after it
    };
    for (const Case& c : {
             Case{"A\n{x=1;", "1: " + error(Fault::EndsInSection) + "="},
             Case{"A{\nx\n", "2: " + error(Fault::EndsInKey) + "x="},
             Case{"A{\nx=\n1", "2: " + error(Fault::EndsInValue) + "x=1"},
             Case{"A{x\n}B{}", "2: " + error(Fault::KeyMeetsClose) + "x="},
             Case{"A{\n=1;}", "2: " + error(Fault::EmptyKey) + "="},
             Case{"A{x=1\n{y=2;}}", "2: " + error(Fault::ValueMeetsBrace) + "x=1 {"},
             Case{"A{x=1\n}", "2: " + error(Fault::ValueMeetsBrace) + "x=1 }"},
             Case{"A{x=\n;}", "2: " + error(Fault::EmptyValue) + "x="},
             Case{"A{}\nA{x=1;}", "2: section A"},  // refused by the recorder
         }) {
        const Tokens tokens = tokenize(c.text);
        EXPECT_FALSE(tokens.wellFormed) << c.text;
        // back() on an empty vector is undefined, hence an assertion that leaves the test.
        ASSERT_FALSE(tokens.found.empty()) << c.text;
        EXPECT_EQ(tokens.found.back(), c.last) << c.text;
    }
}
