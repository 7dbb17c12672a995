#include "scenefile/scene_parser.h"

#include <exception>
#include <new>

#include "scenefile/scene_text_cleaner.h"
#include "scenefile/scene_tokenizer.h"

namespace {

// Appends the bytes that the cleaning keeps to the text.
struct AppendToText {
    ByteString* text;
    void operator()(char c, int64_t /*line*/) const { text->appendByte(c); }
};

// Cleans scene-file bytes into a text, stopping at kMaxSceneFileBytes.
class TextCleaner {
public:
    explicit TextCleaner(ByteString& text) : cleaner_(AppendToText{&text}) {}

    // False once more than kMaxSceneFileBytes have come.
    bool feed(const char* bytes, size_t count) {
        if (count > static_cast<size_t>(kMaxSceneFileBytes - read_)) return false;
        read_ += static_cast<int64_t>(count);
        cleaner_.feed(bytes, count);
        return true;
    }

    void finish() { cleaner_.finish(); }

private:
    SceneTextCleaner<AppendToText> cleaner_;
    int64_t read_ = 0;
};

// Files each section name once and each value under section "/" key, the
// first value of a key staying.
class ContainerSink : public SceneTokenSink {
public:
    ContainerSink(EntryMap& entries, SectionSet& sections)
        : entries_(entries), sections_(sections) {}

    bool openSection(const ByteString& name, int64_t /*line*/) override {
        if (!sections_.insert(name).second) return false;
        section_.assign(name);
        return true;
    }

    void entry(const ByteString& key, const ByteString& value, int64_t /*line*/) override {
        composite_.assign(section_);
        composite_.appendByte('/');
        composite_.append(key);
        entries_.emplace(composite_, value);
    }

    void syntaxError(const SceneSyntaxError& /*error*/) override {}

private:
    EntryMap& entries_;
    SectionSet& sections_;
    ByteString section_;
    ByteString composite_;  // section "/" key, composed anew for each entry
};

bool parseCleanText(const ByteString& text, EntryMap& entries, SectionSet& sections,
                    const ReadStop* stop) {
    ContainerSink sink(entries, sections);
    SceneTokenizer tokenizer(sink);
    // The cleaned text has no line ends left, and the containers keep no lines.
    constexpr int32_t kPiece = 1 << 16;  // between looks at the stop
    const char* const end = text.data() + text.length();
    for (const char* cursor = text.data(); cursor != end; ++cursor) {
        if ((cursor - text.data()) % kPiece == 0 && stopRaised(stop)) return false;
        if (!tokenizer.take(*cursor, 0)) return false;
    }
    return tokenizer.finish();
}

// Cleans what `feed(cleaner)` gives, then parses; any allocation failure (the
// text's limit, the memory budget, or the machine's memory) makes the file too
// large.
template <typename Feed>
ParseResult cleanAndParse(Feed feed, EntryMap& entries, SectionSet& sections,
                          const ReadStop* stop = nullptr) {
    ParseResult result = ParseResult::TooLarge;
    try {
        ByteString text;
        TextCleaner cleaner(text);
        if (feed(cleaner)) {
            cleaner.finish();
            result = parseCleanText(text, entries, sections, stop) ? ParseResult::WellFormed
                                                                   : ParseResult::Malformed;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::exception&) {
        result = ParseResult::Malformed;
    }
    if (result != ParseResult::WellFormed) {
        entries.clear();
        sections.clear();
    }
    return result;
}

}  // namespace

ParseResult parseSceneBytes(const char* bytes, size_t size, EntryMap& entries,
                            SectionSet& sections) {
    return cleanAndParse(
        [bytes, size](TextCleaner& cleaner) { return cleaner.feed(bytes, size); }, entries,
        sections);
}

ParseResult parseSceneFile(std::FILE* file, EntryMap& entries, SectionSet& sections,
                           const ReadStop* stop) {
    return cleanAndParse(
        [file, stop](TextCleaner& cleaner) {
            // In pieces: of the file, only its cleaned text is held.
            char piece[1 << 16];
            size_t count = 0;
            while (!stopRaised(stop) && (count = std::fread(piece, 1, sizeof piece, file)) > 0)
                if (!cleaner.feed(piece, count)) return false;
            return !stopRaised(stop);
        },
        entries, sections, stop);
}
