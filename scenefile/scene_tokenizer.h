#pragma once

#include <cstdint>

#include "scenefile/byte_string.h"

// The ways in which a scene text stops making sense.
enum class SceneSyntaxFault {
    EndsInSection,    // the text ends before the '}' of a section
    EndsInKey,        // the text ends in a key
    EndsInValue,      // the text ends in a value
    KeyMeetsClose,    // a '}' where a key needs its '=' and value
    EmptyKey,         // an '=' with no key before it
    ValueMeetsBrace,  // a '{' or '}' before the ';' of a value
    EmptyValue,       // a ';' right after the '='
};

// Where and how the text goes wrong, and the text around that place.
struct SceneSyntaxError {
    SceneSyntaxFault fault;
    int64_t line;  // of the byte; at the text's end, of the open section or key
    const ByteString& key;
    const ByteString& value;
    char brace;  // the '{' or '}' that a value ran into
};

// What the tokenizer finds, in the order of the text. The strings it passes
// live in the tokenizer and change after the call.
class SceneTokenSink {
public:
    virtual ~SceneTokenSink() = default;

    // "NAME{" opens a section. False refuses it (its name came before), which
    // ends the text there as malformed.
    virtual bool openSection(const ByteString& name, int64_t line) = 0;
    // "KEY=VALUE;" in the section opened last; `line` is where the key starts.
    virtual void entry(const ByteString& key, const ByteString& value, int64_t line) = 0;
    // The first place where the text stops making sense; nothing follows it.
    virtual void syntaxError(const SceneSyntaxError& error) = 0;

    // A '{' between the entries of a section, which opens nothing: sections do
    // not nest, and only its '}' counts.
    virtual void nestedOpen(int64_t /*line*/) {}
    // Text after the last section, which the end of the file leaves unread.
    virtual void trailingName(const ByteString& /*name*/, int64_t /*line*/) {}
};

// Reads cleaned scene text (scene_text_cleaner.h) one byte at a time into
// sections and their entries: "NAME{KEY=VALUE;...}" over and over. Braces
// inside a section only count, so that its own '}' closes it; a key that a
// '{' interrupts goes on after it, and one left open when its section closes
// begins the next section's name. The line of each byte is the caller's, and
// only passed on.
class SceneTokenizer {
public:
    explicit SceneTokenizer(SceneTokenSink& sink) : sink_(sink) {}

    // False once the text has gone wrong (an error or a refused section);
    // further bytes are then ignored.
    bool take(char c, int64_t line) {
        // Most bytes of a text are inside values: they go straight in.
        if (state_ == State::Value && c != ';' && c != '{' && c != '}') {
            value_.appendByte(c);
            return true;
        }
        return takeOther(c, line);
    }
    // The end of the text: true when it is well formed.
    bool finish();

private:
    enum class State { Name, Body, Key, Value, Failed };

    bool takeOther(char c, int64_t line);
    bool fail(SceneSyntaxFault fault, int64_t line, char brace = '\0');

    SceneTokenSink& sink_;
    State state_ = State::Name;
    int64_t depth_ = 0;  // the braces open in the section, its own among them
    ByteString name_;    // the section name outside sections, the key inside them
    ByteString value_;
    int64_t nameLine_ = 1, keyLine_ = 1, sectionLine_ = 1;
};
