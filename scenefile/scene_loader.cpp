#include "scenefile/scene_loader.h"

#include <cstdio>
#include <vector>

#include "scenefile/scene_config.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_refusals.h"

namespace {

// The key names that are read twice each.
const ByteString kDiffuse(sceneKeys::kDiffuse);
const ByteString kSpecular(sceneKeys::kSpecular);
const ByteString kIntensity(sceneKeys::kIntensity);

// One number is a gray, three numbers a color.
Color readColor(SceneConfig& config, const ByteString& key) {
    // The leading number becomes the fallback for the vector read. "0.5" has no three numbers and
    // gives 0.5, 0.5, 0.5; "1,2" gives 1, 1, 1; a missing key gives black.
    const float gray = static_cast<float>(config.getFloat(key, 0.0));
    const Vec3 v = config.getVector(key, Vec3{gray, gray, gray});
    return {v.x, v.y, v.z};
}

void readMaterial(SceneConfig& config, Material& material) {
    material.diffuse = readColor(config, kDiffuse);
    material.reflection = static_cast<float>(config.getFloat(sceneKeys::kReflection, 0.0));
    material.specular = readColor(config, kSpecular);
    material.power = static_cast<float>(config.getFloat(sceneKeys::kPower, 0.0));
}

void readSphere(SceneConfig& config, Sphere& sphere) {
    sphere.center = config.getVector(sceneKeys::kCenter);
    sphere.size = static_cast<float>(config.getFloat(sceneKeys::kSize, 0.0));
    // A missing id means material 0, which passes the later check only if the scene has at least
    // one material.
    sphere.materialId = config.getInt(sceneKeys::kMaterialId, 0);
}

void readLight(SceneConfig& config, Light& light) {
    light.position = config.getVector(sceneKeys::kPosition);
    light.intensity = readColor(config, kIntensity);
}

void readPlane(SceneConfig& config, Plane& plane) {
    plane.center = config.getVector(sceneKeys::kCenter);
    plane.normal = config.getVector(sceneKeys::kNormal);
    plane.materialId = config.getInt(sceneKeys::kMaterialId, 0);
}

// A negative count holds no records. Each record needs a section of its own, so
// a count beyond the file's section count cannot be met: the array is sized by
// the sections instead, and the read fails at a missing section inside it.
template <typename Record>
void resizeForCount(std::vector<Record>& records, int32_t count, int64_t sectionCount) {
    // Widened to 64 bits so that both sides of the comparison share a type. With four sections, a
    // count of 2000000000 gives 4 entries, and -5 gives none.
    const int64_t wanted = count < 0 ? 0 : count;
    records.resize(static_cast<size_t>(wanted < sectionCount ? wanted : sectionCount));
}

// The index is written without leading zeros, so index 1 asks for "Material1" and a section called
// "Material01" does not match.
ByteString recordSection(const char* kind, int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%lu", kind, static_cast<unsigned long>(index));
    return ByteString(name);
}

// The message of a refusal that the table holds.
const char* refusalMessage(RefusalTest test, const char* subject = nullptr) {
    return findRefusal(test, subject)->message;
}

// Reads records 0 to count - 1 of one kind from their sections, testing each
// record as it is read for the refusals of its kind. Returns the message of the
// first fault, or null.
template <typename Record, typename Reader>
const char* readRecords(SceneConfig& config, const char* kind, int32_t count,
                        int32_t materialCount, std::vector<Record>& records, Reader read) {
    const char* missing = refusalMessage(RefusalTest::MissingRecord, kind);
    const SceneRefusal* badMaterialId = findRefusal(RefusalTest::BadMaterialId, kind);
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) >= records.size()) return missing;
        if (config.selectSection(recordSection(kind, i)) != 0) return missing;
        read(config, records[i]);
        // Material.Id as the record's reader took it: the same key and default.
        if (badMaterialId != nullptr &&
            !namesMaterial(config.getInt(sceneKeys::kMaterialId, 0), materialCount))
            return badMaterialId->message;
    }
    return nullptr;
}

// The message of the first fault, or null when the scene is whole.
const char* readScene(SceneConfig& config, Scene& scene) {
    if (config.selectSection(sceneKeys::kScene) != 0)
        return refusalMessage(RefusalTest::NoScene);

    const SceneRefusal& version = *findRefusal(RefusalTest::WrongVersion);
    for (const char* key : version.subjects)
        if (config.getInt(key, 0) != kSceneVersion) return version.message;

    scene.width = config.getInt(sceneKeys::kImageWidth, sceneKeys::kDefaultImageWidth);
    scene.height = config.getInt(sceneKeys::kImageHeight, sceneKeys::kDefaultImageHeight);

    const int32_t materialCount = config.getInt(sceneKeys::kNumberOfMaterials, 0);
    const int32_t sphereCount = config.getInt(sceneKeys::kNumberOfSpheres, 0);
    const int32_t lightCount = config.getInt(sceneKeys::kNumberOfLights, 0);
    const int32_t planeCount = config.getInt(sceneKeys::kNumberOfPlanes, 0);

    const int64_t sections = config.sectionCount();
    resizeForCount(scene.materials, materialCount, sections);
    resizeForCount(scene.spheres, sphereCount, sections);
    resizeForCount(scene.lights, lightCount, sections);
    resizeForCount(scene.planes, planeCount, sections);

    const char* fault = readRecords(config, sceneKeys::kMaterial, materialCount, materialCount,
                                    scene.materials, readMaterial);
    if (!fault)
        fault = readRecords(config, sceneKeys::kSphere, sphereCount, materialCount,
                            scene.spheres, readSphere);
    if (!fault)
        fault = readRecords(config, sceneKeys::kLight, lightCount, materialCount, scene.lights,
                            readLight);
    if (!fault)
        fault = readRecords(config, sceneKeys::kPlane, planeCount, materialCount, scene.planes,
                            readPlane);
    return fault;
}

SceneLoadResult load(SceneConfig& config, Scene& scene) {
    SceneLoadResult result;
    result.message = readScene(config, scene);
    result.loaded = result.message == nullptr;
    // These tell apart causes that share a message: an unreadable file and a text without a Scene
    // section both give kNoSceneSection.
    result.fault = config.fault();
    result.readError = config.readError();
    return result;
}

}  // namespace

SceneLoadResult loadSceneFromText(Scene& scene, const char* text, size_t size) {
    SceneConfig config = SceneConfig::fromText(text, size);
    return load(config, scene);
}

SceneLoadResult loadSceneFromFile(Scene& scene, const char* fileName, const ReadStop* stop) {
    SceneConfig config{ByteString(fileName), stop};
    return load(config, scene);
}

SceneLoadResult loadSceneFromBytes(Scene& scene, const SceneFileBytes& file) {
    if (file.fault == SceneFileFault::None)
        return loadSceneFromText(scene, file.bytes.data(), file.bytes.size());
    SceneLoadResult result;
    result.message = refusalMessage(RefusalTest::NoScene);
    result.fault = file.fault;
    result.readError = file.readError;
    return result;
}

void printSceneLoadMessage(const SceneLoadResult& result) {
    std::printf("%s\n", result.message);
    std::fflush(stdout);
}

bool loadScene(Scene& scene, const char* fileName) {
    const SceneLoadResult result = loadSceneFromFile(scene, fileName);
    if (!result.loaded) printSceneLoadMessage(result);
    return result.loaded;
}
