#include "scenefile/scene_parser.h"

#include <exception>
#include <string>

ByteString readSceneText(std::istream& in) {
    ByteString text;
    std::string line;
    while (std::getline(in, line)) {
        const std::string::size_type comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        for (const char c : line) {
            if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
            text.appendByte(c);
        }
    }
    return text;
}

namespace {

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

}  // namespace

bool parseSceneText(std::istream& in, EntryMap& entries, SectionSet& sections) {
    bool wellFormed = false;
    try {
        const ByteString text = readSceneText(in);
        wellFormed = parseCleanText(text, entries, sections);
    } catch (const std::exception&) {
        // Too large for a ByteString, or out of memory: malformed as far as the
        // caller is concerned.
    }
    if (!wellFormed) {
        entries.clear();
        sections.clear();
    }
    return wellFormed;
}
