#include "scenefile/content_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "render/literal_row.h"
#include "render/tracer.h"
#include "scenefile/key_check.h"
#include "scenefile/number_text.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_refusals.h"

namespace sceneCheck {
namespace {

// The kind of a section name and its record number: "Scene" (-1), a record
// (0 and up), or none (the kind is null; `leadingZero` tells a number written
// with a leading zero, which the loader never asks for).
const SectionKind* classify(const std::string& name, int64_t& number, bool& leadingZero) {
    number = -1;
    leadingZero = false;
    for (const SectionKind& kind : sectionKinds()) {
        const size_t length = std::strlen(kind.name);
        if (name.compare(0, length, kind.name) != 0) continue;
        const std::string digits = name.substr(length);
        if (digits.empty()) return number < 0 && kind.countKey == nullptr ? &kind : nullptr;
        if (kind.countKey == nullptr || digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        if (digits.size() > 1 && digits[0] == '0') {
            leadingZero = true;
            return nullptr;
        }
        number = std::stoll(digits);
        if (number > std::numeric_limits<int32_t>::max()) return nullptr;
        return &kind;
    }
    return nullptr;
}

// The section that a name the loader never reads most likely means: Scene,
// or a record of the same number whose kind is spelt within two edits of the
// name's letters (Shpere5, sphere5: Sphere5); empty for none.
std::string meantSection(const std::string& name) {
    constexpr size_t kReach = 2;
    size_t letters = name.size();
    while (letters > 0 && std::isdigit(static_cast<unsigned char>(name[letters - 1])))
        --letters;
    const std::string number = name.substr(letters);
    if (letters == 0 || number.size() > 10 || (number.size() > 1 && number[0] == '0'))
        return "";
    std::string meant;
    size_t nearest = kReach + 1;
    for (const SectionKind& kind : sectionKinds()) {
        if ((kind.countKey != nullptr) == number.empty()) continue;  // Scene has no number
        const size_t distance = editDistance(name.substr(0, letters), kind.name, kReach);
        const std::string candidate = kind.name + number;
        if (distance < nearest && candidate != name) {
            nearest = distance;
            meant = candidate;
        }
    }
    return meant;
}

std::string formatVector(const Vec3& v) {
    return formatNumber(v.x) + ", " + formatNumber(v.y) + ", " + formatNumber(v.z);
}

// The values of a section as the loader reads them, each with the line to
// point at: its entry's, or the section's when the key is absent and the
// default stands.
struct Read {
    const Section& section;
    bool has(const char* key) const { return findEntry(section, key) != nullptr; }
    int line(const char* key) const {
        const Entry* entry = findEntry(section, key);
        return entry ? entry->line : section.line;
    }
    Vec3 vector(const char* key) const {
        const Entry* entry = findEntry(section, key);
        Vec3 v;
        if (entry == nullptr || !scanThreeFloats(entry->value.c_str(), v.x, v.y, v.z))
            return Vec3{};
        return v;
    }
    float number(const char* key) const {
        const Entry* entry = findEntry(section, key);
        return entry ? static_cast<float>(readDouble(entry->value.c_str())) : 0.0f;
    }
    int32_t integer(const char* key, int32_t fallback = 0) const {
        const Entry* entry = findEntry(section, key);
        return entry ? readInteger(entry->value.c_str()) : fallback;
    }
};

// Lights are tested against every sphere up to this many pairs; beyond, the
// test is skipped with a word, so that the check stays quick on any file.
constexpr size_t kMaxLightSpherePairs = size_t{1} << 24;

// What the loaded scene will show, record by record: spheres and planes that
// the camera's rays never meet, lights that a sphere encloses, materials that
// nothing uses, and the motion of three spheres. `records` holds each kind's
// sections below its count, by number.
void checkScene(const Section& scene,
                const std::map<std::string, std::map<int64_t, const Section*>>& records,
                Report& report) {
    using namespace sceneKeys;
    const auto kindRecords =
        [&records](const char* kind) -> const std::map<int64_t, const Section*>& {
        static const std::map<int64_t, const Section*> kNone;
        const auto found = records.find(kind);
        return found == records.end() ? kNone : found->second;
    };
    const Read sceneRead{scene};

    const int32_t sphereCount = sceneRead.integer(kNumberOfSpheres);
    if (sphereCount == 3)
        report.note(sceneRead.line(kNumberOfSpheres),
                    std::string(kNumberOfSpheres) +
                        " = 3: the window moves exactly three spheres, two pixels a frame, "
                        "and they leave the view after a few seconds");

    // Primary rays start on z = kCameraPlaneZ, run along +z and end after
    // kMaxHitDistance; they cover the image from (0, 0) to its width and height.
    const double nearZ = double{kCameraPlaneZ} + kMinHitDistance;
    const double farZ = double{kCameraPlaneZ} + kMaxHitDistance;
    const int32_t width = sceneRead.integer(kImageWidth, kDefaultImageWidth);
    const int32_t height = sceneRead.integer(kImageHeight, kDefaultImageHeight);
    std::set<int32_t> usedMaterials;
    const std::map<int64_t, const Section*>& spheres = kindRecords(kSphere);
    for (const auto& [number, section] : spheres) {
        const Read sphere{*section};
        const Vec3 c = sphere.vector(kCenter);
        const double r = std::fabs(double{sphere.number(kSize)});
        usedMaterials.insert(sphere.integer(kMaterialId));
        const std::string where = section->name + " (center " + formatVector(c) + ", size " +
                                  formatNumber(sphere.number(kSize)) + ")";
        if (c.z + r <= nearZ)
            report.warn(sphere.line(kCenter),
                        where + " lies entirely behind z = " + formatNumber(kCameraPlaneZ) +
                            ", where the camera's rays start: it is seen only in reflections");
        else if (c.z - r >= farZ)
            report.warn(sphere.line(kCenter),
                        where + " lies entirely beyond z = " + formatNumber(farZ) +
                            ", where the camera's rays end: it is seen only in reflections");
        else if (width > 0 && height > 0 &&
                 (c.x + r < 0 || c.x - r >= width || c.y + r < 0 || c.y - r >= height))
            report.warn(sphere.line(kCenter),
                        where + " lies entirely outside the " + std::to_string(width) + " x " +
                            std::to_string(height) + " image: it is seen only in reflections");
    }

    for (const auto& [number, section] : kindRecords(kPlane)) {
        const Read plane{*section};
        const Vec3 n = plane.vector(kNormal);
        usedMaterials.insert(plane.integer(kMaterialId));
        const std::string normal = " has Normal " + formatVector(n);
        if (n.x == 0 && n.y == 0 && n.z == 0)
            report.warn(
                plane.line(kNormal),
                section->name + normal + ": no ray ever meets a plane without a normal");
        else if (n.z == 0)
            report.note(plane.line(kNormal),
                        section->name + normal +
                            ", with z = 0: the camera sees it edge-on, so it is seen only in "
                            "reflections");
    }

    // A light inside a sphere: every point outside it is in the sphere's shadow.
    const std::map<int64_t, const Section*>& lights = kindRecords(kLight);
    if (lights.size() > 0 && spheres.size() > kMaxLightSpherePairs / lights.size()) {
        report.warn(sceneRead.line(kNumberOfLights),
                    "the lights are not tested for spheres around them: " +
                        std::to_string(lights.size()) + " lights and " +
                        std::to_string(spheres.size()) + " spheres are too many pairs");
    } else {
        struct Ball {
            Vec3 center;
            double radius;
            const Section* section;
        };
        std::vector<Ball> balls;
        balls.reserve(spheres.size());
        for (const auto& [number, section] : spheres) {
            const Read sphere{*section};
            balls.push_back(
                {sphere.vector(kCenter), std::fabs(double{sphere.number(kSize)}), section});
        }
        for (const auto& [number, section] : lights) {
            const Read light{*section};
            const Vec3 p = light.vector(kPosition);
            const auto around = std::find_if(balls.begin(), balls.end(), [p](const Ball& b) {
                const double dx = double{p.x} - b.center.x, dy = double{p.y} - b.center.y,
                             dz = double{p.z} - b.center.z;
                return dx * dx + dy * dy + dz * dz < b.radius * b.radius;
            });
            if (around == balls.end()) continue;
            report.warn(light.line(kPosition),
                        section->name + " at " + formatVector(p) + " is inside " +
                            around->section->name + " (center " +
                            formatVector(around->center) + ", size " +
                            formatNumber(Read{*around->section}.number(kSize)) +
                            "): the sphere shadows its light everywhere");
        }
    }

    for (const auto& [number, section] : kindRecords(kMaterial))
        if (usedMaterials.count(static_cast<int32_t>(number)) == 0)
            report.warn(section->line, section->name + " is used by no sphere or plane");
}

}  // namespace

void checkContent(const std::vector<Section>& sections, Report& report) {
    const Section* scene = nullptr;
    // The records of each kind by number, from the sections that name them.
    std::map<std::string, std::map<int64_t, const Section*>> records;
    // Sections never read, by the record or Scene that each most likely means.
    std::map<std::string, const Section*> misspelt;
    for (const Section& section : sections) {
        int64_t number = 0;
        bool leadingZero = false;
        const SectionKind* kind = classify(section.name, number, leadingZero);
        if (kind == nullptr) {
            const std::string meant = leadingZero ? "" : meantSection(section.name);
            if (!meant.empty()) misspelt.emplace(meant, &section);
            report.warn(section.line,
                        "section '" + shownText(section.name) + "' is never read" +
                            (leadingZero     ? ": record numbers have no leading zeros"
                             : meant.empty() ? ": it is not Scene or a record such as Sphere0"
                                             : ": did you mean " + meant + "?"));
            continue;
        }
        checkKeys(section, *kind, report);
        if (number < 0)
            scene = &section;
        else
            records[kind->name][number] = &section;
    }
    // Where the section that a missing one names may be, misspelt.
    const auto misspeltAs = [&misspelt](const std::string& name) -> std::string {
        const auto found = misspelt.find(name);
        if (found == misspelt.end()) return "";
        return " (line " + std::to_string(found->second->line) + " has '" +
               shownText(found->second->name) + "')";
    };
    if (scene == nullptr) {
        report.error(1, std::string("there is no section named ") + sceneKeys::kScene +
                            misspeltAs(sceneKeys::kScene));
        return;
    }
    const Read values{*scene};
    // The loader's refusals, each an error.
    bool refused = false;
    const auto refuse = [&refused, &report](int at, std::string text) {
        refused = true;
        report.error(at, std::move(text));
    };
    for (const char* key : findRefusal(RefusalTest::WrongVersion)->subjects) {
        const int32_t version = values.integer(key);
        if (version != kSceneVersion)
            refuse(values.line(key),
                   std::string(key) + " must be " + std::to_string(kSceneVersion) +
                       (values.has(key) ? ", and reads as " + std::to_string(version)
                                        : ", and is missing"));
    }
    const int32_t materials = values.integer(sceneKeys::kNumberOfMaterials);
    // The sections that the loader reads, by kind and number.
    std::map<std::string, std::map<int64_t, const Section*>> read;
    for (const SectionKind& kind : sectionKinds()) {
        if (kind.countKey == nullptr) continue;
        const int32_t count = values.integer(kind.countKey);
        const bool namesMaterials =
            findRefusal(RefusalTest::BadMaterialId, kind.name) != nullptr;
        const std::map<int64_t, const Section*>& present = records[kind.name];
        int64_t expected = 0;
        for (const auto& [number, section] : present) {
            if (number >= count) {
                report.warn(section->line, section->name + " is beyond " + kind.countKey +
                                               " = " + std::to_string(count) +
                                               " and is not read");
            } else {
                // Its place here and in the scene checks counts as a record more.
                report.hold(Report::kHeldPerRecord, section->line);
                read[kind.name][number] = section;
                if (number == expected) ++expected;
            }
            if (number >= count || !namesMaterials) continue;
            const Read record{*section};
            const int32_t id = record.integer(sceneKeys::kMaterialId);
            if (!namesMaterial(id, materials))
                refuse(record.line(sceneKeys::kMaterialId),
                       section->name + " has " + sceneKeys::kMaterialId + " " +
                           std::to_string(id) +
                           (record.has(sceneKeys::kMaterialId) ? "" : " (by default)") +
                           ", which is not below " + sceneKeys::kNumberOfMaterials + " = " +
                           std::to_string(materials));
        }
        if (expected < count && findRefusal(RefusalTest::MissingRecord, kind.name))
            refuse(values.line(kind.countKey),
                   std::string(kind.name) + std::to_string(expected) + " is missing: " +
                       kind.countKey + " = " + std::to_string(count) + " asks for " +
                       kind.name + "0 to " + kind.name + std::to_string(count - 1) +
                       misspeltAs(kind.name + std::to_string(expected)));
    }
    // What the scene shows matters once it loads.
    if (!refused) checkScene(*scene, read, report);
}

}  // namespace sceneCheck
