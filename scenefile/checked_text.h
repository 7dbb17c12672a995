#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scenefile/scene_check.h"
#include "scenefile/scene_text_cleaner.h"
#include "scenefile/scene_tokenizer.h"

// The scene text as the checker reads it: the parser's cleaning and tokenizer,
// but with the line of every section and entry kept, and everything held
// within the check's memory bound (kMaxCheckedBytes).
namespace sceneCheck {

struct Entry {
    std::string key, value;
    int line;
    // The value with a space wherever the file had white space between two
    // bytes of it that are not commas ("1 0.2 0.2"); empty when it had none.
    std::string spaced;
};

struct Section {
    std::string name;
    int line;
    std::vector<Entry> entries;  // in the file's order; the first of a key counts
};

// The first entry of the key, or null.
const Entry* findEntry(const Section& section, const std::string& key);

// A name, key or value as the messages quote it: text of more than
// kShownBytes bytes is cut there, at the start of a UTF-8 character, and "..."
// marks the cut, so that a message stays in proportion to what it says and not
// to what it quotes (a warning repeated for each '{' inside a long section, a
// key of megabytes).
constexpr size_t kShownBytes = 80;
std::string shownText(const std::string& text);

// The diagnostics, and what the check holds in bytes: the text it takes, a
// share for each section and entry (their strings and places) and its
// messages, kept below kMaxCheckedBytes. The messages count as well, so that a
// text that repeats a warning (a '{' after a '{') or a file of many records
// that each earn one stops at the bound as one of large records does. Past the
// bound one warning says that the check stops there, and nothing more is said.
class Report {
public:
    static constexpr size_t kHeldPerRecord = 128;

    explicit Report(std::vector<SceneDiagnostic>& out) : out_(out) {}

    // Counts `bytes` more; false once they pass the bound.
    bool hold(size_t bytes, int line);

    void warn(int line, std::string text) { add(line, false, std::move(text)); }
    void error(int line, std::string text) { add(line, true, std::move(text)); }
    void note(int line, std::string text) { add(line, false, std::move(text), true); }

private:
    void add(int line, bool error, std::string text, bool note = false);

    std::vector<SceneDiagnostic>& out_;
    size_t held_ = 0;
    bool stopped_ = false;
};

// The text of the file as the parser reads it, with the line of every byte
// kept: its sections and entries collected, and the first place where the text
// stops making sense. Beside the cleaned text it notes where white space stood
// inside a value, which the cleaning removes.
class TextReader : public SceneTokenSink {
public:
    explicit TextReader(Report& report) : report_(report) {}

    void feed(const char* bytes, size_t size);

    // True when the text is well formed; the sections are then complete.
    bool finish();

    const std::vector<Section>& sections() const { return sections_; }

private:
    // What the tokenizer finds.
    bool openSection(const ByteString& name, int64_t line) override;
    void entry(const ByteString& key, const ByteString& value, int64_t line) override;
    void nestedOpen(int64_t line) override;
    void trailingName(const ByteString& name, int64_t line) override;
    void syntaxError(const SceneSyntaxError& syntax) override;

    // Takes the cleaned text byte by byte, as the parser does, within the
    // bound of what the check holds.
    struct Take {
        TextReader* reader;
        void operator()(char c, int64_t line) const { reader->take(c, line); }
    };

    void take(char c, int64_t line);

    std::string currentSection() const;

    Report& report_;
    std::vector<Section> sections_;
    std::map<std::string, int> lineOfSection_;
    int line_ = 1;  // of the byte being read
    bool failed_ = false;
    // White space since the byte the cleaner kept last, that byte, and the
    // run of kept bytes since the last ';', '{' or '}' (which holds the value
    // being read at its end): its length and where white space stood in it.
    bool gap_ = false;
    char previous_ = '\0';
    uint32_t runLength_ = 0;
    std::vector<uint32_t> runGaps_;
    SceneTokenizer tokenizer_{*this};
    SceneTextCleaner<Take> cleaner_{Take{this}};
};

}  // namespace sceneCheck
