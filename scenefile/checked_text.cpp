/*
 * Turns the raw bytes of a scene text into sections with their entries, and words the messages for
 * syntax faults. Bytes go from feed() through the cleaner to take(), which hands them to the
 * tokenizer; the tokenizer calls back into openSection(), entry() and the fault handlers. Memory
 * is charged to the shared Report on the way, and a refused charge sets failed_, after which
 * take() drops what follows. finish() comes after the last feed().
 */
#include "scenefile/checked_text.h"

namespace sceneCheck {
namespace {

// Copies by length(), so a NUL inside the text does not end the copy.
std::string toString(const ByteString& text) {
    return std::string(text.data(), text.length());
}

// A name or text of the file in quotes, cut as shownText cuts it.
std::string quoted(const std::string& text) { return "'" + shownText(text) + "'"; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// The pointer leads into section.entries and is invalid once that vector reallocates.
const Entry* findEntry(const Section& section, const std::string& key) {
    for (const Entry& entry : section.entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

std::string shownText(const std::string& text) {
    if (text.size() <= kShownBytes) return text;
    // Back before the continuation bytes of a UTF-8 sequence, of which there
    // are at most three.
    size_t cut = kShownBytes;
    // text[cut] is the first byte left out. With a three-byte character at 79 to 81, text[80] is a
    // continuation byte, so cut drops to 79 and the whole character goes. Malformed text is cut
    // back no further than 77.
    while (cut > kShownBytes - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

bool Report::hold(size_t bytes, int line) {
    if (stopped_) return false;
    held_ += bytes;
    if (held_ <= kMaxCheckedBytes) return true;
    // Pushed directly, because add() would call hold() again while stopped_ is still false and
    // recurse without end.
    out_.push_back({line, false,
                    "the check stops here: the text outside comments, its sections and "
                    "entries take more than 64 MiB",
                    true});
    stopped_ = true;
    return false;
}

void Report::add(int line, bool error, std::string text, bool note) {
    // The message that crosses the bound is dropped; hold() has put its own warning in its place.
    if (hold(kHeldPerRecord + text.size(), line)) {
        out_.push_back({line, error, std::move(text)});
        out_.back().note = note;
    }
}

void TextReader::feed(const char* bytes, size_t size) {
    // Runs without white space go to the cleaner whole; each blank byte
    // after them marks a gap before the next byte that the cleaner keeps.
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!isBlank(bytes[i])) continue;
        // The blank goes along as the last byte of the run. gap_ is set only afterwards, so that
        // it applies to what follows the blank.
        cleaner_.feed(bytes + start, i + 1 - start);
        start = i + 1;
        gap_ = true;
    }
    cleaner_.feed(bytes + start, size - start);
}

bool TextReader::finish() {
    cleaner_.finish();
    // failed_ is tested first, so that a text already given up on gets no further error about its
    // end.
    return !failed_ && tokenizer_.finish();
}

bool TextReader::openSection(const ByteString& name, int64_t line) {
    const std::string text = toString(name);
    const auto first = lineOfSection_.find(text);
    if (first != lineOfSection_.end()) {
        // Noticed at the brace, which may stand on a line after the name.
        report_.error(line_, "section " + quoted(text) +
                                 " appears a second time (first on line " +
                                 std::to_string(first->second) + ")");
        return false;
    }
    lineOfSection_.emplace(text, static_cast<int>(line));
    sections_.push_back({text, static_cast<int>(line), {}});
    // A refused charge still returns true; failed_ alone makes take() ignore later bytes.
    if (!report_.hold(Report::kHeldPerRecord, line_)) failed_ = true;
    return true;
}

void TextReader::entry(const ByteString& key, const ByteString& value, int64_t line) {
    Entry added{toString(key), toString(value), static_cast<int>(line), {}};
    // The gaps inside the value, which ends the run of bytes since the
    // last ';', '{' or '}'.
    const uint32_t valueStart = runLength_ - static_cast<uint32_t>(value.length());
    // For Diffuse=1 0.2 0.2 the run is 15 bytes and the value 10.20.2 has 7, so valueStart is 8
    // and the gaps are 9 and 12. They copy 1 and then 0.2, each followed by a space, and the last
    // 0.2 is appended after the loop.
    size_t copied = 0;
    for (const uint32_t gap : runGaps_) {
        if (gap <= valueStart) continue;
        added.spaced.append(added.value, copied, gap - valueStart - copied);
        added.spaced += ' ';
        copied = gap - valueStart;
    }
    if (copied > 0) added.spaced.append(added.value, copied, std::string::npos);
    sections_.back().entries.push_back(std::move(added));
    // take() has already charged the bytes of key and value, so only the spaced copy is added to
    // the record's share.
    if (!report_.hold(Report::kHeldPerRecord + sections_.back().entries.back().spaced.size(),
                      line_))
        failed_ = true;
}

void TextReader::nestedOpen(int64_t line) {
    report_.warn(static_cast<int>(line),
                 "a '{' inside " + currentSection() + " opens nothing: sections do not nest");
}

void TextReader::trailingName(const ByteString& name, int64_t line) {
    report_.warn(static_cast<int>(line),
                 quoted(toString(name)) + " after the last section is ignored");
}

void TextReader::syntaxError(const SceneSyntaxError& syntax) {
    const int line = static_cast<int>(syntax.line);
    const std::string key = shownText(toString(syntax.key));
    switch (syntax.fault) {
        case SceneSyntaxFault::EndsInSection:
            report_.error(line,
                          "the file ends inside " + currentSection() + ": a '}' is missing");
            return;
        case SceneSyntaxFault::EndsInKey:
            report_.error(line, "the file ends in the key " + quoted(key));
            return;
        case SceneSyntaxFault::EndsInValue:
            report_.error(line, "the file ends in the value of " + key +
                                    ": a ';' and a '}' are missing");
            return;
        case SceneSyntaxFault::KeyMeetsClose:
            report_.error(line, "the key " + quoted(key) + " in " + currentSection() +
                                    " has no '=' and value before the '}'");
            return;
        case SceneSyntaxFault::EmptyKey:
            report_.error(line, "an '=' without a key before it");
            return;
        case SceneSyntaxFault::ValueMeetsBrace:
            report_.error(
                line, "the value of " + key + " runs into a '" + std::string(1, syntax.brace) +
                          "': a ';' is missing after " + quoted(toString(syntax.value)));
            return;
        case SceneSyntaxFault::EmptyValue:
            report_.error(line, key + " has an empty value");
            return;
    }
}

void TextReader::take(char c, int64_t line) {
    if (failed_) return;
    line_ = static_cast<int>(line);
    if (!report_.hold(1, line_)) {
        failed_ = true;
        return;
    }
    if (c == ';' || c == '{' || c == '}') {
        // Ends a value, if one was open, and with it the run.
        if (!tokenizer_.take(c, line)) failed_ = true;
        // Reset only after the tokenizer has taken the byte, because entry() finds the start of
        // the value from runLength_ and runGaps_.
        runLength_ = 0;
        runGaps_.clear();
    } else {
        // White space between two bytes of a number, not beside a comma.
        if (gap_ && runLength_ > 0 && previous_ != ',' && c != ',') {
            runGaps_.push_back(runLength_);
            if (!report_.hold(2 * sizeof(uint32_t), line_)) failed_ = true;
        }
        ++runLength_;
        if (!tokenizer_.take(c, line)) failed_ = true;
    }
    gap_ = false;
    previous_ = c;
}

// Needs an opened section, since back() on an empty vector is undefined.
std::string TextReader::currentSection() const {
    return "section " + quoted(sections_.back().name);
}

}  // namespace sceneCheck
