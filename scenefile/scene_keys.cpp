/*
 * Holds the table that ties each section kind to its keys, their value forms and the Scene key
 * that counts its records. A key declared in the header but given no row here is missing from what
 * callers see.
 */
#include "scenefile/scene_keys.h"

const std::vector<SectionKind>& sectionKinds() {
    using namespace sceneKeys;
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls. Center stands under both Sphere and Plane, so a key name alone does not identify a
    // row.
    static const std::vector<SectionKind> all = {
        {kScene,
         nullptr,
         {{kVersionMajor, ValueForm::Integer},
          {kVersionMinor, ValueForm::Integer},
          {kImageWidth, ValueForm::Integer},
          {kImageHeight, ValueForm::Integer},
          {kNumberOfMaterials, ValueForm::Integer},
          {kNumberOfSpheres, ValueForm::Integer},
          {kNumberOfLights, ValueForm::Integer},
          {kNumberOfPlanes, ValueForm::Integer}}},
        {kMaterial,
         kNumberOfMaterials,
         {{kDiffuse, ValueForm::Color},
          {kReflection, ValueForm::Number},
          {kSpecular, ValueForm::Color},
          {kPower, ValueForm::Number}}},
        {kSphere,
         kNumberOfSpheres,
         {{kCenter, ValueForm::Vector},
          {kSize, ValueForm::Number},
          {kMaterialId, ValueForm::Integer}}},
        {kLight,
         kNumberOfLights,
         {{kPosition, ValueForm::Vector}, {kIntensity, ValueForm::Color}}},
        {kPlane,
         kNumberOfPlanes,
         {{kCenter, ValueForm::Vector},
          {kNormal, ValueForm::Vector},
          {kMaterialId, ValueForm::Integer}}},
    };
    return all;
}
