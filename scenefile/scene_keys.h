#pragma once

#include <vector>

// The sections and keys that the loader reads, named once for the loader and
// for the checker, which points at every other key and suggests the nearest of
// these.
namespace sceneKeys {

// Section names: Scene, and the record kinds, each record numbered from 0
// ("Sphere0").
constexpr const char* kScene = "Scene";
constexpr const char* kMaterial = "Material";
constexpr const char* kSphere = "Sphere";
constexpr const char* kLight = "Light";
constexpr const char* kPlane = "Plane";

// Keys of Scene.
constexpr const char* kVersionMajor = "Version.Major";
constexpr const char* kVersionMinor = "Version.Minor";
constexpr const char* kImageWidth = "Image.Width";
constexpr const char* kImageHeight = "Image.Height";
constexpr const char* kNumberOfMaterials = "NumberOfMaterials";
constexpr const char* kNumberOfSpheres = "NumberOfSpheres";
constexpr const char* kNumberOfLights = "NumberOfLights";
constexpr const char* kNumberOfPlanes = "NumberOfPlanes";
// The image size of a Scene that names none.
constexpr int kDefaultImageWidth = 640;
constexpr int kDefaultImageHeight = 480;

// Keys of the records.
constexpr const char* kDiffuse = "Diffuse";
constexpr const char* kReflection = "Reflection";
constexpr const char* kSpecular = "Specular";
constexpr const char* kPower = "Power";
constexpr const char* kCenter = "Center";
constexpr const char* kSize = "Size";
constexpr const char* kMaterialId = "Material.Id";
constexpr const char* kPosition = "Position";
constexpr const char* kIntensity = "Intensity";
constexpr const char* kNormal = "Normal";

}  // namespace sceneKeys

// How the loader reads a value: an integer (atol), a number (atof), three
// numbers, or a color of one number (a gray) or three.
enum class ValueForm { Integer, Number, Vector, Color };

struct KnownKey {
    const char* name;
    ValueForm form;
};

struct SectionKind {
    const char* name;      // kScene, or a record kind before its number
    const char* countKey;  // the key of Scene that counts the records; null for Scene
    std::vector<KnownKey> keys;
};

// Scene, then the record kinds in the order in which the loader reads them.
const std::vector<SectionKind>& sectionKinds();
