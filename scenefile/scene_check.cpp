#include "scenefile/scene_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include "scenefile/number_text.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_parser.h"
#include "scenefile/scene_text_cleaner.h"
#include "scenefile/scene_tokenizer.h"

namespace {

struct Entry {
    std::string key, value;
    int line;
};

struct Section {
    std::string name;
    int line;
    std::vector<Entry> entries;  // in the file's order; the first of a key counts
};

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string toString(const ByteString& text) {
    return std::string(text.data(), text.length());
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The open section's name as the messages about its text show it: names of
// more than kShownNameBytes are cut there, so that a warning repeated for each
// '{' in it stays in proportion to the '{' and not to the name.
constexpr size_t kShownNameBytes = 80;
std::string shownName(const std::string& name) {
    if (name.size() <= kShownNameBytes) return name;
    size_t cut = kShownNameBytes;  // not inside a UTF-8 sequence
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

// The text of the file as the parser reads it, with the line of every byte
// kept: its sections and entries collected, and the first place where the text
// stops making sense.
class TextReader : public SceneTokenSink {
public:
    explicit TextReader(std::vector<SceneDiagnostic>& out) : out_(out) {}

    void feed(const char* bytes, size_t size) { cleaner_.feed(bytes, size); }

    // True when the text is well formed; the sections are then complete.
    bool finish() {
        cleaner_.finish();
        return !failed_ && tokenizer_.finish();
    }

    const std::vector<Section>& sections() const { return sections_; }

private:
    // What the tokenizer finds.
    bool openSection(const ByteString& name, int64_t line) override {
        const std::string text = toString(name);
        const auto first = lineOfSection_.find(text);
        if (first != lineOfSection_.end()) {
            // Noticed at the brace, which may stand on a line after the name.
            error(line_, "section " + quoted(text) + " appears a second time (first on line " +
                             std::to_string(first->second) + ")");
            return false;
        }
        lineOfSection_.emplace(text, static_cast<int>(line));
        sections_.push_back({text, static_cast<int>(line), {}});
        held_ += kHeldPerRecord;
        return true;
    }

    void entry(const ByteString& key, const ByteString& value, int64_t line) override {
        sections_.back().entries.push_back(
            {toString(key), toString(value), static_cast<int>(line)});
        held_ += kHeldPerRecord;
    }

    void nestedOpen(int64_t line) override {
        warn(static_cast<int>(line),
             "a '{' inside " + currentSection() + " opens nothing: sections do not nest");
    }

    void trailingName(const ByteString& name, int64_t line) override {
        warn(static_cast<int>(line),
             quoted(toString(name)) + " after the last section is ignored");
    }

    void syntaxError(const SceneSyntaxError& syntax) override {
        const int line = static_cast<int>(syntax.line);
        const std::string key = toString(syntax.key);
        switch (syntax.fault) {
            case SceneSyntaxFault::EndsInSection:
                error(line, "the file ends inside " + currentSection() + ": a '}' is missing");
                return;
            case SceneSyntaxFault::EndsInKey:
                error(line, "the file ends in the key " + quoted(key));
                return;
            case SceneSyntaxFault::EndsInValue:
                error(line, "the file ends in the value of " + key +
                                ": a ';' and a '}' are missing");
                return;
            case SceneSyntaxFault::KeyMeetsClose:
                error(line, "the key " + quoted(key) + " in " + currentSection() +
                                " has no '=' and value before the '}'");
                return;
            case SceneSyntaxFault::EmptyKey:
                error(line, "an '=' without a key before it");
                return;
            case SceneSyntaxFault::ValueMeetsBrace:
                error(line, "the value of " + key + " runs into a '" +
                                std::string(1, syntax.brace) + "': a ';' is missing after " +
                                quoted(toString(syntax.value)));
                return;
            case SceneSyntaxFault::EmptyValue:
                error(line, key + " has an empty value");
                return;
        }
    }

    // Takes the cleaned text byte by byte, as the parser does, within the
    // bound of what the reader holds.
    struct Take {
        TextReader* reader;
        void operator()(char c, int64_t line) const {
            if (reader->failed_) return;
            reader->line_ = static_cast<int>(line);
            if (++reader->held_ > kMaxCheckedBytes) {
                reader->out_.push_back({reader->line_, false,
                                        "the check stops here: the text outside comments, "
                                        "its sections and entries take more than 64 MiB",
                                        true});
                reader->failed_ = true;
                return;
            }
            if (!reader->tokenizer_.take(c, line)) reader->failed_ = true;
        }
    };

    std::string currentSection() const {
        return "section " + quoted(shownName(sections_.back().name));
    }

    // The messages count toward what the reader holds: a text that repeats a
    // warning (a '{' after a '{') stops at the bound as one of large records does.
    void warn(int line, std::string text) {
        held_ += kHeldPerRecord + text.size();
        out_.push_back({line, false, std::move(text)});
    }
    void error(int line, std::string text) {
        held_ += kHeldPerRecord + text.size();
        out_.push_back({line, true, std::move(text)});
    }

    std::vector<SceneDiagnostic>& out_;
    std::vector<Section> sections_;
    std::map<std::string, int> lineOfSection_;
    int line_ = 1;  // of the byte being read
    bool failed_ = false;
    // What the reader holds, in bytes: the text it takes, a share for each
    // section and entry (their strings and places) and its messages, kept below
    // kMaxCheckedBytes.
    static constexpr size_t kHeldPerRecord = 128;
    size_t held_ = 0;
    SceneTokenizer tokenizer_{*this};
    SceneTextCleaner<Take> cleaner_{Take{this}};
};

const Entry* findEntry(const Section& section, const std::string& key) {
    for (const Entry& entry : section.entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

// The kind of a section name and its record number: "Scene" (-1), a record
// (0 and up), or none (the kind is null; `leadingZero` tells a number written
// with a leading zero, which the loader never asks for).
const SectionKind* classify(const std::string& name, int64_t& number, bool& leadingZero) {
    number = -1;
    leadingZero = false;
    for (const SectionKind& kind : sectionKinds()) {
        const size_t length = std::strlen(kind.name);
        if (name.compare(0, length, kind.name) != 0) continue;
        const std::string digits = name.substr(length);
        if (digits.empty()) return number < 0 && kind.countKey == nullptr ? &kind : nullptr;
        if (kind.countKey == nullptr || digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        if (digits.size() > 1 && digits[0] == '0') {
            leadingZero = true;
            return nullptr;
        }
        number = std::stoll(digits);
        if (number > std::numeric_limits<int32_t>::max()) return nullptr;
        return &kind;
    }
    return nullptr;
}

std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void checkValue(const Entry& entry, ValueForm form, std::vector<SceneDiagnostic>& out) {
    const char* text = entry.value.c_str();
    const std::string what = entry.key + " = " + entry.value;
    float x = 0, y = 0, z = 0;
    const char* end = nullptr;
    switch (form) {
        case ValueForm::Integer:
            if (!isWholeInteger(text))
                out.push_back({entry.line, false,
                               what + " is not a whole number; it reads as " +
                                   std::to_string(readInteger(text))});
            return;
        case ValueForm::Number:
            if (!isWholeNumber(text))
                out.push_back({entry.line, false,
                               what + " is not a number; it reads as " +
                                   formatNumber(readDouble(text))});
            return;
        case ValueForm::Vector:
            if (!scanThreeFloats(text, x, y, z, &end))
                out.push_back({entry.line, false,
                               what + " is not three numbers separated by commas; it reads as "
                                      "0, 0, 0"});
            else if (*end != '\0')
                out.push_back({entry.line, false,
                               what + ": the text after the third number is ignored"});
            return;
        case ValueForm::Color:
            if (scanThreeFloats(text, x, y, z, &end)) {
                if (*end != '\0')
                    out.push_back({entry.line, false,
                                   what + ": the text after the third number is ignored"});
            } else if (!isWholeNumber(text)) {
                out.push_back({entry.line, false,
                               what +
                                   " is neither one number nor three; it reads as the gray " +
                                   formatNumber(readDouble(text))});
            }
            return;
    }
}

void checkKeys(const Section& section, const SectionKind& kind,
               std::vector<SceneDiagnostic>& out) {
    std::map<std::string, int> firstLine;
    for (const Entry& entry : section.entries) {
        const auto [place, isNew] = firstLine.emplace(entry.key, entry.line);
        if (!isNew) {
            out.push_back({entry.line, false,
                           entry.key + " appears again in " + section.name +
                               "; the first value (line " + std::to_string(place->second) +
                               ") counts"});
            continue;
        }
        const KnownKey* known = nullptr;
        const KnownKey* nearest = nullptr;
        size_t nearestDistance = SIZE_MAX;
        for (const KnownKey& key : kind.keys) {
            if (entry.key == key.name) known = &key;
            const size_t distance = editDistance(entry.key, key.name);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = &key;
            }
        }
        if (known != nullptr) {
            checkValue(entry, known->form, out);
            continue;
        }
        std::string text = "unknown key " + entry.key + " in " + section.name +
                           " is ignored: did you mean " + nearest->name + "?";
        if (entry.key.find(';') != std::string::npos)
            text += " (the key holds a ';': an '=' is missing before it)";
        out.push_back({entry.line, false, text});
    }
}

bool readsMaterialId(const SectionKind& kind) {
    return std::any_of(kind.keys.begin(), kind.keys.end(), [](const KnownKey& key) {
        return std::strcmp(key.name, sceneKeys::kMaterialId) == 0;
    });
}

void checkContent(const std::vector<Section>& sections, std::vector<SceneDiagnostic>& out) {
    const Section* scene = nullptr;
    // The records of each kind by number, from the sections that name them.
    std::map<std::string, std::map<int64_t, const Section*>> records;
    for (const Section& section : sections) {
        int64_t number = 0;
        bool leadingZero = false;
        const SectionKind* kind = classify(section.name, number, leadingZero);
        if (kind == nullptr) {
            out.push_back(
                {section.line, false,
                 "section '" + section.name + "' is never read" +
                     (leadingZero ? ": record numbers have no leading zeros"
                                  : ": it is not Scene or a record such as Sphere0")});
            continue;
        }
        checkKeys(section, *kind, out);
        if (number < 0)
            scene = &section;
        else
            records[kind->name][number] = &section;
    }
    if (scene == nullptr) {
        out.push_back(
            {1, true, std::string("there is no section named ") + sceneKeys::kScene});
        return;
    }
    const auto integer = [scene](const char* key, int32_t fallback, int& line) {
        const Entry* entry = findEntry(*scene, key);
        line = entry ? entry->line : scene->line;
        return entry ? readInteger(entry->value.c_str()) : fallback;
    };
    int line = 0;
    for (const char* key : {sceneKeys::kVersionMajor, sceneKeys::kVersionMinor}) {
        const int32_t version = integer(key, 0, line);
        if (version != 1)
            out.push_back(
                {line, true,
                 std::string(key) + " must be 1" +
                     (findEntry(*scene, key) ? ", and reads as " + std::to_string(version)
                                             : ", and is missing")});
    }
    const int32_t materials = integer(sceneKeys::kNumberOfMaterials, 0, line);
    for (const SectionKind& kind : sectionKinds()) {
        if (kind.countKey == nullptr) continue;
        int countLine = 0;
        const int32_t count = integer(kind.countKey, 0, countLine);
        const std::map<int64_t, const Section*>& present = records[kind.name];
        int64_t expected = 0;
        for (const auto& [number, section] : present) {
            if (number >= count) {
                out.push_back({section->line, false,
                               section->name + " is beyond " + kind.countKey + " = " +
                                   std::to_string(count) + " and is not read"});
            } else if (number == expected) {
                ++expected;
            }
            if (number >= count || !readsMaterialId(kind)) continue;
            const Entry* id = findEntry(*section, sceneKeys::kMaterialId);
            const int32_t value = id ? readInteger(id->value.c_str()) : 0;
            if (value < 0 || value >= materials)
                out.push_back({id ? id->line : section->line, true,
                               section->name + " has " + sceneKeys::kMaterialId + " " +
                                   std::to_string(value) + (id ? "" : " (by default)") +
                                   ", which is not below " + sceneKeys::kNumberOfMaterials +
                                   " = " + std::to_string(materials)});
        }
        if (expected < count)
            out.push_back({countLine, true,
                           std::string(kind.name) + std::to_string(expected) +
                               " is missing: " + kind.countKey + " = " +
                               std::to_string(count) + " asks for " + kind.name + "0 to " +
                               kind.name + std::to_string(count - 1)});
    }
}

// The content checks once the whole text is read, and every diagnostic in the
// order of the lines.
void finishCheck(TextReader& reader, std::vector<SceneDiagnostic>& out) {
    if (reader.finish()) checkContent(reader.sections(), out);
    std::stable_sort(
        out.begin(), out.end(),
        [](const SceneDiagnostic& a, const SceneDiagnostic& b) { return a.line < b.line; });
}

}  // namespace

std::vector<SceneDiagnostic> checkSceneText(const char* text, size_t size) {
    std::vector<SceneDiagnostic> out;
    TextReader reader(out);
    reader.feed(text, size);
    finishCheck(reader, out);
    return out;
}

std::vector<SceneDiagnostic> checkSceneFile(const char* fileName) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return {};
    // In pieces, as the parser reads it: only what the reader keeps is held.
    std::vector<SceneDiagnostic> out;
    TextReader reader(out);
    char piece[1 << 16];
    size_t count = 0;
    int64_t total = 0;
    while (total <= kMaxSceneFileBytes &&
           (count = std::fread(piece, 1, sizeof piece, file)) > 0) {
        reader.feed(piece, count);
        total += static_cast<int64_t>(count);
    }
    const bool readWhole = !std::ferror(file) && total <= kMaxSceneFileBytes;
    std::fclose(file);
    if (!readWhole) return {};
    finishCheck(reader, out);
    return out;
}

namespace {

// Control bytes as \xNN, so that a scene file cannot send escape sequences to
// the terminal that shows its diagnostics; other bytes (UTF-8 among them) stay.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

}  // namespace

std::string formatDiagnostic(const char* fileName, const SceneDiagnostic& diagnostic) {
    return printable(fileName) + ":" + std::to_string(diagnostic.line) +
           (diagnostic.error ? ": error: " : ": warning: ") + printable(diagnostic.text);
}
