// libFuzzer harness: any bytes, loaded as a scene text in memory and again from
// a file, must end in a result that agrees with itself and between the two
// entry points, and the scene checker must explain them the same way from
// memory and from the file, with an error exactly when the load is refused,
// without a crash, a leak or a hang.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scenefile/memory_budget.h"
#include "scenefile/same_scene.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_loader.h"
#include "scenefile/scene_refusals.h"
#include "scenefile/scene_text_cleaner.h"
#include "scenefile/scene_tokenizer.h"

namespace {

// One file of the fuzzer's own, rewritten for each input and removed at exit.
char scratchName[4096];

const char* scratchFile() {
    if (scratchName[0] == '\0') {
        const char* folder = std::getenv("TMPDIR");
        std::snprintf(scratchName, sizeof scratchName, "%s/orbshade-fuzz-XXXXXX",
                      folder && *folder ? folder : "/tmp");
        const int descriptor = mkstemp(scratchName);
        if (descriptor < 0) std::abort();
        close(descriptor);
        std::atexit([] { std::remove(scratchName); });
    }
    return scratchName;
}

void writeScratch(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(scratchFile(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

// Whether the checker says that the file does not load; unknown when it
// stopped at its memory bound.
enum class Verdict { Loads, Refused, Unknown };

Verdict checkerVerdict(const std::vector<SceneDiagnostic>& diagnostics) {
    Verdict verdict = Verdict::Loads;
    for (const SceneDiagnostic& d : diagnostics) {
        if (d.checkEnds) return Verdict::Unknown;
        if (d.error) verdict = Verdict::Refused;
    }
    return verdict;
}

// Notes a NUL byte in a section name or a key: the loader compares those only
// up to it, the checker whole, so that there the two may read the text apart.
class NulInNames : public SceneTokenSink {
public:
    bool found = false;

    bool openSection(const ByteString& name, int64_t /*line*/) override {
        note(name);
        return true;
    }
    void entry(const ByteString& key, const ByteString& /*value*/, int64_t /*line*/) override {
        note(key);
    }
    void syntaxError(const SceneSyntaxError& /*error*/) override {}

private:
    void note(const ByteString& text) {
        found = found || std::memchr(text.data(), '\0', text.length()) != nullptr;
    }
};

bool nulInANameOrKey(const char* text, size_t size) {
    NulInNames names;
    SceneTokenizer tokenizer(names);
    const auto take = [&tokenizer](char c, int64_t line) { tokenizer.take(c, line); };
    SceneTextCleaner<decltype(take)> cleaner(take);
    cleaner.feed(text, size);
    cleaner.finish();
    tokenizer.finish();
    return names.found;
}

bool sameDiagnostics(const std::vector<SceneDiagnostic>& a,
                     const std::vector<SceneDiagnostic>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].error != b[i].error || a[i].text != b[i].text)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t memoryBefore = sceneMemory::inUse();
    const char* text = reinterpret_cast<const char*>(data);
    Scene scene;
    const SceneLoadResult result = loadSceneFromText(scene, text, size);
    // A scene is either whole or refused with one message; a text that did not
    // parse is refused for its missing Scene section.
    if (result.loaded != (result.message == nullptr)) __builtin_trap();
    if (result.fault != SceneFileFault::None &&
        (result.loaded ||
         std::strcmp(result.message, findRefusal(RefusalTest::NoScene)->message) != 0))
        __builtin_trap();

    // The file entry points, with their bounded reads, say the same.
    writeScratch(data, size);
    Scene fromFile;
    const SceneLoadResult fileResult = loadSceneFromFile(fromFile, scratchFile());
    if (fileResult.loaded != result.loaded || fileResult.fault != result.fault ||
        (!result.loaded && std::strcmp(fileResult.message, result.message) != 0) ||
        (result.loaded && !sameScene(scene, fromFile)))
        __builtin_trap();

    // Everything the scene-file side made is gone again: loads keep nothing.
    if (sceneMemory::inUse() != memoryBefore) __builtin_trap();
    const std::vector<SceneDiagnostic> diagnostics = checkSceneText(text, size);
    if (!sameDiagnostics(diagnostics, checkSceneFile(scratchFile()))) __builtin_trap();

    // The checker's verdict is the loader's, but for names and keys with a NUL.
    const Verdict verdict = checkerVerdict(diagnostics);
    if (verdict != Verdict::Unknown && (verdict == Verdict::Refused) == result.loaded &&
        !nulInANameOrKey(text, size))
        __builtin_trap();
    return 0;
}
