/*
 * Holds the loader's refusal texts as constexpr pointers, which have internal linkage at namespace
 * scope, so several source files can include them without clashing definitions.
 */
#pragma once

// Every message with which the loader refuses a scene file.
namespace loadMessages {
constexpr const char* kNoSceneSection = "Mal formed Scene file : No Scene section.";
constexpr const char* kWrongVersion = "Mal formed Scene file : Wrong scene file version.";
constexpr const char* kMissingMaterial = "Mal formed Scene file : Missing Material section.";
constexpr const char* kMissingSphere = "Mal formed Scene file : Missing Sphere section.";
constexpr const char* kMissingLight = "Mal formed Scene file : Missing Light section.";
constexpr const char* kMissingPlane = "Mal formed Scene file : Missing Plane section.";
constexpr const char* kBadMaterialId = "Mal formed Scene file : Material Id not valid.";
}  // namespace loadMessages
