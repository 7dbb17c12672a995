/*
 * Holds the fixed list of reasons to refuse a scene, each with its message and the names it
 * applies to, and looks entries up in it. The list is built once, on first use, and never changes,
 * so pointers from findRefusal stay good.
 */
#include "scenefile/scene_refusals.h"

#include <algorithm>
#include <cstring>

#include "scenefile/scene_keys.h"

const std::vector<SceneRefusal>& sceneRefusals() {
    using namespace sceneKeys;
    static const std::vector<SceneRefusal> all = {
        {RefusalTest::NoScene, {}, "Mal formed Scene file : No Scene section."},
        {RefusalTest::WrongVersion,
         {kVersionMajor, kVersionMinor},
         "Mal formed Scene file : Wrong scene file version."},
        {RefusalTest::MissingRecord,
         {kMaterial},
         "Mal formed Scene file : Missing Material section."},
        {RefusalTest::MissingRecord,
         {kSphere},
         "Mal formed Scene file : Missing Sphere section."},
        {RefusalTest::MissingRecord,
         {kLight},
         "Mal formed Scene file : Missing Light section."},
        {RefusalTest::MissingRecord,
         {kPlane},
         "Mal formed Scene file : Missing Plane section."},
        {RefusalTest::BadMaterialId,
         {kSphere, kPlane},
         "Mal formed Scene file : Material Id not valid."},
    };
    return all;
}

// Gives the first match in list order. A null subject fits any entry of the test, so MissingRecord
// alone yields the Material one; NoScene has no subjects and is found only that way.
const SceneRefusal* findRefusal(RefusalTest test, const char* subject) {
    for (const SceneRefusal& refusal : sceneRefusals()) {
        if (refusal.test != test) continue;
        if (subject == nullptr ||
            std::any_of(refusal.subjects.begin(), refusal.subjects.end(),
                        [subject](const char* s) { return std::strcmp(s, subject) == 0; }))
            return &refusal;
    }
    return nullptr;
}
