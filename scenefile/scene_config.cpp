#include "scenefile/scene_config.h"

#include <fstream>

#include "scenefile/number_text.h"

SceneConfig::SceneConfig(const ByteString& fileName) : fileName_(fileName) {}

SceneConfig::~SceneConfig() {
    keys_.reset();
    sections_.reset();
}

int32_t SceneConfig::selectSection(const ByteString& name) {
    if (!loaded_) {
        loaded_ = true;
        keys_ = std::make_unique<EntryMap>();
        sections_ = std::make_unique<SectionSet>();
        std::ifstream file(fileName_.data());
        const bool parsed = file.is_open() && parseSceneText(file, *keys_, *sections_);
        if (!parsed) {
            keys_.reset();
            sections_.reset();
            return -1;
        }
    } else if (!keys_) {
        return -1;
    }
    if (sections_->count(name) == 0) {
        prefix_.clear();
        return -1;
    }
    prefix_.assign(name);
    prefix_.appendByte('/');
    return 0;
}

const ByteString* SceneConfig::findValue(ByteString& scratch, const ByteString& key) const {
    if (!keys_) return nullptr;
    scratch.assign(prefix_);
    scratch.append(key);
    const auto found = keys_->find(scratch);
    return found == keys_->end() ? nullptr : &found->second;
}

int32_t SceneConfig::getInt(const ByteString& key, int32_t defaultValue) {
    static ByteString scratch;
    const ByteString* value = findValue(scratch, key);
    if (value == nullptr) return defaultValue;
    return readInteger(value->data());
}

double SceneConfig::getFloat(const ByteString& key, double defaultValue) {
    static ByteString scratch;
    const ByteString* value = findValue(scratch, key);
    if (value == nullptr) return defaultValue;
    return readDouble(value->data());
}

namespace {

bool scanVector(const ByteString& text, Vec3& out) {
    Vec3 v;
    if (!scanThreeFloats(text.data(), v.x, v.y, v.z)) return false;
    out = v;
    return true;
}

}  // namespace

Vec3 SceneConfig::getVector(const ByteString& key, Vec3 defaultValue) {
    static ByteString scratch;
    const ByteString* value = findValue(scratch, key);
    Vec3 result = defaultValue;
    if (value != nullptr) scanVector(*value, result);
    return result;
}

Vec3 SceneConfig::getVector(const ByteString& key) {
    static ByteString scratch;
    const ByteString* value = findValue(scratch, key);
    Vec3 result;
    if (value != nullptr) scanVector(*value, result);
    return result;
}

int64_t SceneConfig::sectionCount() const {
    return sections_ ? static_cast<int64_t>(sections_->size()) : 0;
}
