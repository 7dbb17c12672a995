#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/vec3.h"
#include "scenefile/byte_string.h"
#include "scenefile/scene_file_read.h"
#include "scenefile/scene_parser.h"

// Typed, defaulted access to the sections and keys of one scene file. The file
// is read on the first selectSection; a failed read is final for the store.
// Only a regular file is read (see openRegularSceneFile), so that no load waits
// on a FIFO or a device. Getters read keys of the section selected last. A
// store is for one thread at a time; stores share nothing, so that loads on
// several threads run at once. Once `stop` is raised, the read and every
// selection after it fail, as a read cut short (CannotRead, ECANCELED).
class SceneConfig {
public:
    explicit SceneConfig(const ByteString& fileName, const ReadStop* stop = nullptr);
    // A store over a scene text in memory instead of a file; the text must
    // outlive the first selectSection, which parses it.
    static SceneConfig fromText(const char* text, size_t size);
    ~SceneConfig();
    SceneConfig(const SceneConfig&) = delete;
    SceneConfig& operator=(const SceneConfig&) = delete;

    // 0 when the section exists, -1 otherwise (also when the file did not load).
    int32_t selectSection(const ByteString& name);

    // A present key converts as atol, atof and "%f,%f,%f" do on glibc, with
    // defined results everywhere (number_text.h); out-of-range integers clamp. An absent key,
    // or a store without a loaded file, gives the default. Only getVector also falls back to
    // it on text that does not convert.
    int32_t getInt(const ByteString& key, int32_t defaultValue);
    double getFloat(const ByteString& key, double defaultValue);
    Vec3 getVector(const ByteString& key, Vec3 defaultValue);
    Vec3 getVector(const ByteString& key);

    // Sections in the loaded file; 0 before or after a failed load.
    int64_t sectionCount() const;

    // Set by the first selectSection (by a later one when it sees the stop). For
    // CannotOpen and CannotRead, the system's error number.
    SceneFileFault fault() const { return fault_; }
    int readError() const { return readError_; }

private:
    SceneConfig(const char* text, size_t size);
    bool load();
    // Whether the stop is raised; if so the store fails from here on.
    bool stopped();

    // The value of the key in the selected section, or null.
    const ByteString* findValue(const ByteString& key);

    std::unique_ptr<EntryMap> keys_;
    std::unique_ptr<SectionSet> sections_;
    ByteString fileName_;
    const char* text_ = nullptr;  // the source instead of the file, when not null
    size_t textSize_ = 0;
    const ReadStop* stop_ = nullptr;
    ByteString prefix_;     // the selected section's name and "/"
    ByteString lookupKey_;  // the prefix and a key, composed anew for each lookup
    bool loaded_ = false;
    SceneFileFault fault_ = SceneFileFault::None;
    int readError_ = 0;
};
