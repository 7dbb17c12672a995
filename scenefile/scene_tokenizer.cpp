/*
 * Moves the tokenizer from state to state and judges where the text ends. takeOther() gets the
 * bytes that take() has not already appended to a value; it gathers a section name or key in
 * `name_`, and the sink receives a section at its '{' and an entry at its ';'. An error or a
 * refused section leads to Failed, which no branch leaves, so another text needs another
 * tokenizer. finish() reads the verdict off the state after the last byte.
 */
#include "scenefile/scene_tokenizer.h"

bool SceneTokenizer::takeOther(char c, int64_t line) {
    switch (state_) {
        case State::Name:
            if (c == '{') {
                // A section without a name starts at its brace.
                sectionLine_ = name_.length() == 0 ? line : nameLine_;
                if (!sink_.openSection(name_, sectionLine_)) {
                    state_ = State::Failed;
                    return false;
                }
                // `name_` holds the key from here on, so the section name must be gone before Body
                // tests it for emptiness.
                name_.clear();
                depth_ = 1;
                state_ = State::Body;
            } else {
                if (name_.length() == 0) nameLine_ = line;
                name_.appendByte(c);
            }
            return true;
        case State::Body:
            if (c == '{') {
                ++depth_;
                sink_.nestedOpen(line);
                return true;
            }
            // In "A{{x=1;}}" the depth runs 1, 2, 1, 0, and only the 0 returns to Name.
            if (c == '}') {
                // A key left open stays in `name_` and begins the next section
                // name, from the key's line.
                if (--depth_ == 0) {
                    if (name_.length() != 0) nameLine_ = keyLine_;
                    state_ = State::Name;
                }
                return true;
            }
            // Any other byte belongs to a key, a new one or one that a '{'
            // interrupted.
            if (name_.length() == 0) keyLine_ = line;
            state_ = State::Key;
            [[fallthrough]];
        case State::Key:
            if (c == '}') return fail(SceneSyntaxFault::KeyMeetsClose, line);
            if (c == '=') {
                // Also reached from Body, which falls through with `name_` still empty, as in
                // "A{=1;}".
                if (name_.length() == 0) return fail(SceneSyntaxFault::EmptyKey, line);
                state_ = State::Value;
            } else if (c == '{') {
                ++depth_;
                state_ = State::Body;
            } else {
                name_.appendByte(c);
            }
            return true;
        case State::Value:
            if (c == '{' || c == '}') return fail(SceneSyntaxFault::ValueMeetsBrace, line, c);
            if (c == ';') {
                if (value_.length() == 0) return fail(SceneSyntaxFault::EmptyValue, line);
                sink_.entry(name_, value_, keyLine_);
                name_.clear();
                value_.clear();
                state_ = State::Body;
            } else {
                value_.appendByte(c);
            }
            return true;
        case State::Failed:
            return false;
    }
    return false;
}

bool SceneTokenizer::finish() {
    switch (state_) {
        case State::Name:
            // A leftover name is reported but still counts as well formed.
            if (name_.length() != 0) sink_.trailingName(name_, nameLine_);
            return true;
        case State::Body:
            return fail(SceneSyntaxFault::EndsInSection, sectionLine_);
        case State::Key:
            return fail(SceneSyntaxFault::EndsInKey, keyLine_);
        case State::Value:
            return fail(SceneSyntaxFault::EndsInValue, keyLine_);
        case State::Failed:
            return false;
    }
    return false;
}

bool SceneTokenizer::fail(SceneSyntaxFault fault, int64_t line, char brace) {
    state_ = State::Failed;
    // The error refers to `name_` and `value_` themselves, so they are left uncleared to show the
    // text around the fault.
    sink_.syntaxError({fault, line, name_, value_, brace});
    return false;
}
