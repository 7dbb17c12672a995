#pragma once

#include <cstdint>
#include <memory>

#include "render/vec3.h"
#include "scenefile/byte_string.h"
#include "scenefile/scene_parser.h"

// Typed, defaulted access to the sections and keys of one scene file. The file
// is read on the first selectSection; a failed read is final for the store.
// Getters read keys of the section selected last. Not for concurrent use: each
// getter composes its lookup key in one scratch string shared by all stores.
class SceneConfig {
public:
    explicit SceneConfig(const ByteString& fileName);
    ~SceneConfig();
    SceneConfig(const SceneConfig&) = delete;
    SceneConfig& operator=(const SceneConfig&) = delete;

    // 0 when the section exists, -1 otherwise (also when the file did not load).
    int32_t selectSection(const ByteString& name);

    // A present key converts as atol, atof and "%f,%f,%f" do on glibc, with
    // defined results everywhere (number_text.h); out-of-range integers clamp. An absent key, or a store without a loaded file, gives the
    // default. Only getVector also falls back to it on text that does not convert.
    int32_t getInt(const ByteString& key, int32_t defaultValue);
    double getFloat(const ByteString& key, double defaultValue);
    Vec3 getVector(const ByteString& key, Vec3 defaultValue);
    Vec3 getVector(const ByteString& key);

    // Sections in the loaded file; 0 before or after a failed load.
    int64_t sectionCount() const;

private:
    const ByteString* findValue(ByteString& scratch, const ByteString& key) const;

    std::unique_ptr<EntryMap> keys_;
    std::unique_ptr<SectionSet> sections_;
    ByteString fileName_;
    ByteString prefix_;
    bool loaded_ = false;
};
