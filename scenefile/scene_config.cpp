/*
 * Reads a scene lazily: the first selectSection parses the file or the memory text into a map
 * keyed by section, slash and key, such as "Sphere0/Center", and a set of section names. Getters
 * then look up the selected prefix joined with their key. The map and the set are made and dropped
 * together, so a null keys_ means not loaded or failed, and getters then give their defaults.
 */
#include "scenefile/scene_config.h"

#include <cerrno>
#include <cstdio>

#include "scenefile/number_text.h"

SceneConfig::SceneConfig(const ByteString& fileName, const ReadStop* stop)
    : fileName_(fileName), stop_(stop) {}

SceneConfig::SceneConfig(const char* text, size_t size) : text_(text), textSize_(size) {}

SceneConfig SceneConfig::fromText(const char* text, size_t size) {
    return SceneConfig(text, size);
}

SceneConfig::~SceneConfig() {
    keys_.reset();
    sections_.reset();
}

bool SceneConfig::load() {
    keys_ = std::make_unique<EntryMap>();
    sections_ = std::make_unique<SectionSet>();
    ParseResult result = ParseResult::Malformed;
    if (text_ != nullptr) {
        result = parseSceneBytes(text_, textSize_, *keys_, *sections_);
    } else if (std::FILE* file = openRegularSceneFile(fileName_.data(), fault_, readError_)) {
        // Cleared so that readError_ does not pick up a number left by an earlier call.
        errno = 0;
        result = parseSceneFile(file, *keys_, *sections_, stop_);
        // A read error is the file's, whatever parsed.
        if (std::ferror(file)) {
            readError_ = errno;
            fault_ = SceneFileFault::CannotRead;
        }
        std::fclose(file);
    }
    // The parse verdict counts only where no fault is set yet: after a failed open, result is
    // still Malformed and would hide the real cause.
    if (fault_ == SceneFileFault::None && result != ParseResult::WellFormed)
        fault_ = result == ParseResult::TooLarge ? SceneFileFault::TooLarge
                                                 : SceneFileFault::Malformed;
    // stopped() comes first because a parse cut short may already have set a fault, which it
    // replaces with CannotRead and ECANCELED.
    if (!stopped() && fault_ == SceneFileFault::None) return true;
    keys_.reset();
    sections_.reset();
    return false;
}

bool SceneConfig::stopped() {
    if (!stopRaised(stop_)) return false;
    fault_ = SceneFileFault::CannotRead;
    readError_ = ECANCELED;
    keys_.reset();
    sections_.reset();
    return true;
}

int32_t SceneConfig::selectSection(const ByteString& name) {
    if (!loaded_) {
        // Set before the attempt, so a failed load is not retried: later calls find keys_ null and
        // return -1.
        loaded_ = true;
        if (!load()) return -1;
    } else if (!keys_ || stopped()) {
        return -1;
    }
    if (sections_->count(name) == 0) {
        // Without this, getters would go on reading the section selected before.
        prefix_.clear();
        return -1;
    }
    prefix_.assign(name);
    prefix_.appendByte('/');
    return 0;
}

// The pointer leads into keys_, so it must not be kept once the maps are dropped.
const ByteString* SceneConfig::findValue(const ByteString& key) {
    if (!keys_) return nullptr;
    lookupKey_.assign(prefix_);
    lookupKey_.append(key);
    const auto found = keys_->find(lookupKey_);
    return found == keys_->end() ? nullptr : &found->second;
}

int32_t SceneConfig::getInt(const ByteString& key, int32_t defaultValue) {
    const ByteString* value = findValue(key);
    if (value == nullptr) return defaultValue;
    return readInteger(value->data());
}

double SceneConfig::getFloat(const ByteString& key, double defaultValue) {
    const ByteString* value = findValue(key);
    if (value == nullptr) return defaultValue;
    return readDouble(value->data());
}

namespace {

bool scanVector(const ByteString& text, Vec3& out) {
    Vec3 v;
    // Scanned into a local, so that text which fails partway leaves the caller's default whole.
    if (!scanThreeFloats(text.data(), v.x, v.y, v.z)) return false;
    out = v;
    return true;
}

}  // namespace

Vec3 SceneConfig::getVector(const ByteString& key, Vec3 defaultValue) {
    const ByteString* value = findValue(key);
    Vec3 result = defaultValue;
    if (value != nullptr) scanVector(*value, result);
    return result;
}

Vec3 SceneConfig::getVector(const ByteString& key) {
    const ByteString* value = findValue(key);
    Vec3 result;
    if (value != nullptr) scanVector(*value, result);
    return result;
}

int64_t SceneConfig::sectionCount() const {
    return sections_ ? static_cast<int64_t>(sections_->size()) : 0;
}
