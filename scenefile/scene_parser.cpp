#include "scenefile/scene_parser.h"

#include <exception>
#include <new>

#include "scenefile/scene_text_cleaner.h"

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

// Feeds the cleaner from a stream of any kind in pieces; `read(buffer,
// capacity)` returns the bytes it placed, 0 at the end.
template <typename Read>
bool feedInPieces(TextCleaner& cleaner, Read read) {
    char piece[1 << 16];
    for (;;) {
        const size_t count = read(piece, sizeof piece);
        if (count == 0) return true;
        if (!cleaner.feed(piece, count)) return false;
    }
}

bool feedStream(TextCleaner& cleaner, std::istream& in) {
    return feedInPieces(cleaner, [&in](char* buffer, size_t capacity) {
        in.read(buffer, static_cast<std::streamsize>(capacity));
        return static_cast<size_t>(in.gcount());
    });
}

enum class ParseState { Name, Body, Key, Value };

// Lives for the whole program and keeps the largest buffer it ever needed, so
// that composing keys stops allocating once the longest key has been seen.
ByteString& compositeKeyScratch() {
    static ByteString scratch;
    return scratch;
}

bool parseCleanText(const ByteString& text, EntryMap& entries, SectionSet& sections) {
    ParseState state = ParseState::Name;
    int32_t depth = 0;
    ByteString name;  // the section name outside sections, the key inside them
    ByteString value;
    ByteString section;
    ByteString& key = compositeKeyScratch();

    const char* cursor = text.data();
    const char* const end = cursor + text.length();
    for (;;) {
        const bool atEnd = cursor == end;
        const char c = atEnd ? '\0' : *cursor;
        switch (state) {
            case ParseState::Name:
                if (atEnd) return true;
                if (c == '{') {
                    if (!sections.insert(name).second) return false;
                    section.assign(name);
                    name.clear();
                    depth = 1;
                    state = ParseState::Body;
                } else {
                    name.appendByte(c);
                }
                ++cursor;
                break;
            case ParseState::Body:
                if (atEnd) return false;
                if (c == '{') {
                    ++depth;
                    ++cursor;
                } else if (c == '}') {
                    --depth;
                    ++cursor;
                    // A key that a "{" interrupted and this "}" left unfinished
                    // stays in `name` and begins the next section name.
                    if (depth == 0) {
                        section.clear();
                        state = ParseState::Name;
                    }
                } else {
                    state = ParseState::Key;
                }
                break;
            case ParseState::Key:
                if (atEnd || c == '}') return false;
                if (c == '=') {
                    if (name.length() == 0) return false;
                    state = ParseState::Value;
                } else if (c == '{') {
                    ++depth;
                    state = ParseState::Body;
                } else {
                    name.appendByte(c);
                }
                ++cursor;
                break;
            case ParseState::Value:
                if (atEnd || c == '{' || c == '}') return false;
                if (c == ';') {
                    if (value.length() == 0) return false;
                    key.assign(section);
                    key.appendByte('/');
                    key.append(name);
                    entries.emplace(key, value);
                    name.clear();
                    value.clear();
                    state = ParseState::Body;
                } else {
                    value.appendByte(c);
                }
                ++cursor;
                break;
        }
    }
}

// Cleans what `feed(cleaner)` gives, then parses; any allocation failure (the
// text's limit, the memory budget, or the machine's memory) makes the file too
// large.
template <typename Feed>
ParseResult cleanAndParse(Feed feed, EntryMap& entries, SectionSet& sections) {
    ParseResult result = ParseResult::TooLarge;
    try {
        ByteString text;
        TextCleaner cleaner(text);
        if (feed(cleaner)) {
            cleaner.finish();
            result = parseCleanText(text, entries, sections) ? ParseResult::WellFormed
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

ByteString readSceneText(std::istream& in) {
    ByteString text;
    TextCleaner cleaner(text);
    if (!feedStream(cleaner, in)) throw std::bad_alloc();
    cleaner.finish();
    return text;
}

ParseResult parseSceneBytes(const char* bytes, size_t size, EntryMap& entries,
                            SectionSet& sections) {
    return cleanAndParse(
        [bytes, size](TextCleaner& cleaner) { return cleaner.feed(bytes, size); }, entries,
        sections);
}

ParseResult parseSceneFile(std::FILE* file, EntryMap& entries, SectionSet& sections) {
    return cleanAndParse(
        [file](TextCleaner& cleaner) {
            return feedInPieces(cleaner, [file](char* buffer, size_t capacity) {
                return std::fread(buffer, 1, capacity, file);
            });
        },
        entries, sections);
}

bool parseSceneText(std::istream& in, EntryMap& entries, SectionSet& sections) {
    const auto feed = [&in](TextCleaner& cleaner) { return feedStream(cleaner, in); };
    return cleanAndParse(feed, entries, sections) == ParseResult::WellFormed;
}
