#include "scenefile/scene_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "render/literal_row.h"
#include "render/tracer.h"
#include "scenefile/number_text.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_parser.h"
#include "scenefile/scene_text_cleaner.h"
#include "scenefile/scene_tokenizer.h"

namespace {

struct Entry {
    std::string key, value;
    int line;
    // The value with a space wherever the file had white space between two
    // bytes of it that are not commas ("1 0.2 0.2"); empty when it had none.
    std::string spaced;
};

struct Section {
    std::string name;
    int line;
    std::vector<Entry> entries;  // in the file's order; the first of a key counts
};

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string toString(const ByteString& text) {
    return std::string(text.data(), text.length());
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The open section's name as the messages about its text show it: names of
// more than kShownNameBytes are cut there, so that a warning repeated for each
// '{' in it stays in proportion to the '{' and not to the name.
constexpr size_t kShownNameBytes = 80;
std::string shownName(const std::string& name) {
    if (name.size() <= kShownNameBytes) return name;
    size_t cut = kShownNameBytes;  // not inside a UTF-8 sequence
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

// The diagnostics, and what the check holds in bytes: the text it takes, a
// share for each section and entry (their strings and places) and its
// messages, kept below kMaxCheckedBytes. The messages count as well, so that a
// text that repeats a warning (a '{' after a '{') or a file of many records
// that each earn one stops at the bound as one of large records does. Past the
// bound one warning says that the check stops there, and nothing more is said.
class Report {
public:
    static constexpr size_t kHeldPerRecord = 128;

    explicit Report(std::vector<SceneDiagnostic>& out) : out_(out) {}

    // Counts `bytes` more; false once they pass the bound.
    bool hold(size_t bytes, int line) {
        if (stopped_) return false;
        held_ += bytes;
        if (held_ <= kMaxCheckedBytes) return true;
        out_.push_back({line, false,
                        "the check stops here: the text outside comments, its sections and "
                        "entries take more than 64 MiB",
                        true});
        stopped_ = true;
        return false;
    }

    void warn(int line, std::string text) { add(line, false, std::move(text)); }
    void error(int line, std::string text) { add(line, true, std::move(text)); }

private:
    void add(int line, bool error, std::string text) {
        if (hold(kHeldPerRecord + text.size(), line))
            out_.push_back({line, error, std::move(text)});
    }

    std::vector<SceneDiagnostic>& out_;
    size_t held_ = 0;
    bool stopped_ = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of the file as the parser reads it, with the line of every byte
// kept: its sections and entries collected, and the first place where the text
// stops making sense. Beside the cleaned text it notes where white space stood
// inside a value, which the cleaning removes.
class TextReader : public SceneTokenSink {
public:
    explicit TextReader(Report& report) : report_(report) {}

    void feed(const char* bytes, size_t size) {
        // Runs without white space go to the cleaner whole; each blank byte
        // after them marks a gap before the next byte that the cleaner keeps.
        size_t start = 0;
        for (size_t i = 0; i < size; ++i) {
            if (!isBlank(bytes[i])) continue;
            cleaner_.feed(bytes + start, i + 1 - start);
            start = i + 1;
            gap_ = true;
        }
        cleaner_.feed(bytes + start, size - start);
    }

    // True when the text is well formed; the sections are then complete.
    bool finish() {
        cleaner_.finish();
        return !failed_ && tokenizer_.finish();
    }

    const std::vector<Section>& sections() const { return sections_; }

private:
    // What the tokenizer finds.
    bool openSection(const ByteString& name, int64_t line) override {
        const std::string text = toString(name);
        const auto first = lineOfSection_.find(text);
        if (first != lineOfSection_.end()) {
            // Noticed at the brace, which may stand on a line after the name.
            report_.error(line_, "section " + quoted(text) +
                                     " appears a second time (first on line " +
                                     std::to_string(first->second) + ")");
            return false;
        }
        lineOfSection_.emplace(text, static_cast<int>(line));
        sections_.push_back({text, static_cast<int>(line), {}});
        if (!report_.hold(Report::kHeldPerRecord, line_)) failed_ = true;
        return true;
    }

    void entry(const ByteString& key, const ByteString& value, int64_t line) override {
        Entry added{toString(key), toString(value), static_cast<int>(line), {}};
        // The gaps inside the value, which ends the run of bytes since the
        // last ';', '{' or '}'.
        const uint32_t valueStart = runLength_ - static_cast<uint32_t>(value.length());
        size_t copied = 0;
        for (const uint32_t gap : runGaps_) {
            if (gap <= valueStart) continue;
            added.spaced.append(added.value, copied, gap - valueStart - copied);
            added.spaced += ' ';
            copied = gap - valueStart;
        }
        if (copied > 0) added.spaced.append(added.value, copied, std::string::npos);
        sections_.back().entries.push_back(std::move(added));
        if (!report_.hold(
                Report::kHeldPerRecord + sections_.back().entries.back().spaced.size(), line_))
            failed_ = true;
    }

    void nestedOpen(int64_t line) override {
        report_.warn(static_cast<int>(line), "a '{' inside " + currentSection() +
                                                 " opens nothing: sections do not nest");
    }

    void trailingName(const ByteString& name, int64_t line) override {
        report_.warn(static_cast<int>(line),
                     quoted(toString(name)) + " after the last section is ignored");
    }

    void syntaxError(const SceneSyntaxError& syntax) override {
        const int line = static_cast<int>(syntax.line);
        const std::string key = toString(syntax.key);
        switch (syntax.fault) {
            case SceneSyntaxFault::EndsInSection:
                report_.error(
                    line, "the file ends inside " + currentSection() + ": a '}' is missing");
                return;
            case SceneSyntaxFault::EndsInKey:
                report_.error(line, "the file ends in the key " + quoted(key));
                return;
            case SceneSyntaxFault::EndsInValue:
                report_.error(line, "the file ends in the value of " + key +
                                        ": a ';' and a '}' are missing");
                return;
            case SceneSyntaxFault::KeyMeetsClose:
                report_.error(line, "the key " + quoted(key) + " in " + currentSection() +
                                        " has no '=' and value before the '}'");
                return;
            case SceneSyntaxFault::EmptyKey:
                report_.error(line, "an '=' without a key before it");
                return;
            case SceneSyntaxFault::ValueMeetsBrace:
                report_.error(line, "the value of " + key + " runs into a '" +
                                        std::string(1, syntax.brace) +
                                        "': a ';' is missing after " +
                                        quoted(toString(syntax.value)));
                return;
            case SceneSyntaxFault::EmptyValue:
                report_.error(line, key + " has an empty value");
                return;
        }
    }

    // Takes the cleaned text byte by byte, as the parser does, within the
    // bound of what the check holds.
    struct Take {
        TextReader* reader;
        void operator()(char c, int64_t line) const { reader->take(c, line); }
    };

    void take(char c, int64_t line) {
        if (failed_) return;
        line_ = static_cast<int>(line);
        if (!report_.hold(1, line_)) {
            failed_ = true;
            return;
        }
        if (c == ';' || c == '{' || c == '}') {
            // Ends a value, if one was open, and with it the run.
            if (!tokenizer_.take(c, line)) failed_ = true;
            runLength_ = 0;
            runGaps_.clear();
        } else {
            // White space between two bytes of a number, not beside a comma.
            if (gap_ && runLength_ > 0 && previous_ != ',' && c != ',') {
                runGaps_.push_back(runLength_);
                if (!report_.hold(2 * sizeof(uint32_t), line_)) failed_ = true;
            }
            ++runLength_;
            if (!tokenizer_.take(c, line)) failed_ = true;
        }
        gap_ = false;
        previous_ = c;
    }

    std::string currentSection() const {
        return "section " + quoted(shownName(sections_.back().name));
    }

    Report& report_;
    std::vector<Section> sections_;
    std::map<std::string, int> lineOfSection_;
    int line_ = 1;  // of the byte being read
    bool failed_ = false;
    // White space since the byte the cleaner kept last, that byte, and the
    // run of kept bytes since the last ';', '{' or '}' (which holds the value
    // being read at its end): its length and where white space stood in it.
    bool gap_ = false;
    char previous_ = '\0';
    uint32_t runLength_ = 0;
    std::vector<uint32_t> runGaps_;
    SceneTokenizer tokenizer_{*this};
    SceneTextCleaner<Take> cleaner_{Take{this}};
};

const Entry* findEntry(const Section& section, const std::string& key) {
    for (const Entry& entry : section.entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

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

std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string formatVector(const Vec3& v) {
    return formatNumber(v.x) + ", " + formatNumber(v.y) + ", " + formatNumber(v.z);
}

// What is wrong with a value of its form, as the end of a sentence about it
// (" is not a number; it reads as 6"); empty when nothing is.
std::string valueFault(const char* text, ValueForm form) {
    float x = 0, y = 0, z = 0;
    const char* end = nullptr;
    switch (form) {
        case ValueForm::Integer:
            if (isWholeInteger(text)) return "";
            return " is not a whole number; it reads as " + std::to_string(readInteger(text));
        case ValueForm::Number:
            if (isWholeNumber(text)) return "";
            return " is not a number; it reads as " + formatNumber(readDouble(text));
        case ValueForm::Vector:
            if (!scanThreeFloats(text, x, y, z, &end))
                return " is not three numbers separated by commas; it reads as 0, 0, 0";
            return *end != '\0' ? ": the text after the third number is ignored" : "";
        case ValueForm::Color:
            if (scanThreeFloats(text, x, y, z, &end))
                return *end != '\0' ? ": the text after the third number is ignored" : "";
            if (isWholeNumber(text)) return "";
            return " is neither one number nor three; it reads as the gray " +
                   formatNumber(readDouble(text));
    }
    return "";
}

void checkValue(const Entry& entry, ValueForm form, Report& report) {
    const std::string fault = valueFault(entry.value.c_str(), form);
    if (entry.spaced.empty()) {
        if (!fault.empty()) report.warn(entry.line, entry.key + " = " + entry.value + fault);
        return;
    }
    // The cleaning joined what white space kept apart: "1 0.2 0.2" is 10.20.2.
    const std::string written =
        entry.key + " = " + entry.spaced + ": spaces inside a value are removed, ";
    report.warn(entry.line, fault.empty() ? written + "so it reads as " + entry.value
                                          : written + "and " + entry.value + fault);
}

bool sameLetters(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Other words for the keys, as a scene writer may guess them, and the key each
// stands for in its kind of section; they win over the nearest spelling
// (which for "Colour" would be Power).
struct Synonym {
    const char* kind;
    const char* word;
    const char* key;
};
constexpr Synonym kSynonyms[] = {
    {sceneKeys::kMaterial, "Colour", sceneKeys::kDiffuse},
    {sceneKeys::kMaterial, "Color", sceneKeys::kDiffuse},
    {sceneKeys::kSphere, "Radius", sceneKeys::kSize},
    {sceneKeys::kSphere, "Id", sceneKeys::kMaterialId},
    {sceneKeys::kSphere, "Position", sceneKeys::kCenter},
    {sceneKeys::kSphere, "Pos", sceneKeys::kCenter},
    {sceneKeys::kLight, "Pos", sceneKeys::kPosition},
    {sceneKeys::kLight, "Center", sceneKeys::kPosition},
    {sceneKeys::kLight, "Colour", sceneKeys::kIntensity},
    {sceneKeys::kLight, "Color", sceneKeys::kIntensity},
    {sceneKeys::kPlane, "Id", sceneKeys::kMaterialId},
    {sceneKeys::kPlane, "Position", sceneKeys::kCenter},
    {sceneKeys::kPlane, "Pos", sceneKeys::kCenter},
};

// The known key that an unknown one most likely means: its synonym in this
// kind of section, else the nearest in spelling.
const char* meantKey(const std::string& key, const SectionKind& kind) {
    for (const Synonym& synonym : kSynonyms)
        if (std::strcmp(synonym.kind, kind.name) == 0 && sameLetters(key, synonym.word))
            return synonym.key;
    const char* nearest = nullptr;
    size_t nearestDistance = SIZE_MAX;
    for (const KnownKey& known : kind.keys) {
        const size_t distance = editDistance(key, known.name);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = known.name;
        }
    }
    return nearest;
}

void checkKeys(const Section& section, const SectionKind& kind, Report& report) {
    std::map<std::string, int> firstLine;
    for (const Entry& entry : section.entries) {
        const auto [place, isNew] = firstLine.emplace(entry.key, entry.line);
        if (!isNew) {
            report.warn(entry.line, entry.key + " appears again in " + section.name +
                                        "; the first value (line " +
                                        std::to_string(place->second) + ") counts");
            continue;
        }
        const auto known =
            std::find_if(kind.keys.begin(), kind.keys.end(),
                         [&entry](const KnownKey& key) { return entry.key == key.name; });
        if (known != kind.keys.end()) {
            checkValue(entry, known->form, report);
            continue;
        }
        std::string text = "unknown key " + entry.key + " in " + section.name +
                           " is ignored: did you mean " + meantKey(entry.key, kind) + "?";
        if (entry.key.find(';') != std::string::npos)
            text += " (the key holds a ';': an '=' is missing before it)";
        report.warn(entry.line, text);
    }
}

bool readsMaterialId(const SectionKind& kind) {
    return std::any_of(kind.keys.begin(), kind.keys.end(), [](const KnownKey& key) {
        return std::strcmp(key.name, sceneKeys::kMaterialId) == 0;
    });
}

// A value of a record as the loader reads it, and the line to point at: its
// entry's, or the section's when the key is absent and the default stands.
struct Read {
    const Section& section;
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
    int32_t integer(const char* key) const {
        const Entry* entry = findEntry(section, key);
        return entry ? readInteger(entry->value.c_str()) : 0;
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
    const auto sceneInteger = [&scene](const char* key, int32_t fallback) {
        const Entry* entry = findEntry(scene, key);
        return entry ? readInteger(entry->value.c_str()) : fallback;
    };

    const int32_t sphereCount = sceneInteger(kNumberOfSpheres, 0);
    if (sphereCount == 3)
        report.warn(sceneRead.line(kNumberOfSpheres),
                    std::string(kNumberOfSpheres) +
                        " = 3: the window moves exactly three spheres, two pixels a frame, "
                        "and they leave the view after a few seconds");

    // Primary rays start on z = kCameraPlaneZ, run along +z and end after
    // kMaxHitDistance; they cover the image from (0, 0) to its width and height.
    const double nearZ = double{kCameraPlaneZ} + kMinHitDistance;
    const double farZ = double{kCameraPlaneZ} + kMaxHitDistance;
    const int32_t width = sceneInteger(kImageWidth, 640);
    const int32_t height = sceneInteger(kImageHeight, 480);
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
            report.warn(plane.line(kNormal),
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

void checkContent(const std::vector<Section>& sections, Report& report) {
    const Section* scene = nullptr;
    // The records of each kind by number, from the sections that name them.
    std::map<std::string, std::map<int64_t, const Section*>> records;
    for (const Section& section : sections) {
        int64_t number = 0;
        bool leadingZero = false;
        const SectionKind* kind = classify(section.name, number, leadingZero);
        if (kind == nullptr) {
            report.warn(section.line,
                        "section '" + section.name + "' is never read" +
                            (leadingZero ? ": record numbers have no leading zeros"
                                         : ": it is not Scene or a record such as Sphere0"));
            continue;
        }
        checkKeys(section, *kind, report);
        if (number < 0)
            scene = &section;
        else
            records[kind->name][number] = &section;
    }
    if (scene == nullptr) {
        report.error(1, std::string("there is no section named ") + sceneKeys::kScene);
        return;
    }
    const auto integer = [scene](const char* key, int32_t fallback, int& line) {
        const Entry* entry = findEntry(*scene, key);
        line = entry ? entry->line : scene->line;
        return entry ? readInteger(entry->value.c_str()) : fallback;
    };
    // The loader's refusals, each an error.
    bool refused = false;
    const auto refuse = [&refused, &report](int at, std::string text) {
        refused = true;
        report.error(at, std::move(text));
    };
    int line = 0;
    for (const char* key : {sceneKeys::kVersionMajor, sceneKeys::kVersionMinor}) {
        const int32_t version = integer(key, 0, line);
        if (version != 1)
            refuse(line,
                   std::string(key) + " must be 1" +
                       (findEntry(*scene, key) ? ", and reads as " + std::to_string(version)
                                               : ", and is missing"));
    }
    const int32_t materials = integer(sceneKeys::kNumberOfMaterials, 0, line);
    // The sections that the loader reads, by kind and number.
    std::map<std::string, std::map<int64_t, const Section*>> read;
    for (const SectionKind& kind : sectionKinds()) {
        if (kind.countKey == nullptr) continue;
        int countLine = 0;
        const int32_t count = integer(kind.countKey, 0, countLine);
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
            if (number >= count || !readsMaterialId(kind)) continue;
            const Entry* id = findEntry(*section, sceneKeys::kMaterialId);
            const int32_t value = id ? readInteger(id->value.c_str()) : 0;
            if (value < 0 || value >= materials)
                refuse(id ? id->line : section->line,
                       section->name + " has " + sceneKeys::kMaterialId + " " +
                           std::to_string(value) + (id ? "" : " (by default)") +
                           ", which is not below " + sceneKeys::kNumberOfMaterials + " = " +
                           std::to_string(materials));
        }
        if (expected < count)
            refuse(countLine, std::string(kind.name) + std::to_string(expected) +
                                  " is missing: " + kind.countKey + " = " +
                                  std::to_string(count) + " asks for " + kind.name + "0 to " +
                                  kind.name + std::to_string(count - 1));
    }
    // What the scene shows matters once it loads.
    if (!refused) checkScene(*scene, read, report);
}

// The content checks once the whole text is read, and every diagnostic in the
// order of the lines.
void finishCheck(TextReader& reader, Report& report, std::vector<SceneDiagnostic>& out) {
    if (reader.finish()) checkContent(reader.sections(), report);
    std::stable_sort(
        out.begin(), out.end(),
        [](const SceneDiagnostic& a, const SceneDiagnostic& b) { return a.line < b.line; });
}

}  // namespace

std::vector<SceneDiagnostic> checkSceneText(const char* text, size_t size) {
    std::vector<SceneDiagnostic> out;
    Report report(out);
    TextReader reader(report);
    reader.feed(text, size);
    finishCheck(reader, report, out);
    return out;
}

std::vector<SceneDiagnostic> checkSceneFile(const char* fileName) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return {};
    // In pieces, as the parser reads it: only what the reader keeps is held.
    std::vector<SceneDiagnostic> out;
    Report report(out);
    TextReader reader(report);
    char piece[1 << 16];
    size_t count = 0;
    int64_t total = 0;
    while (total <= kMaxSceneFileBytes &&
           (count = std::fread(piece, 1, sizeof piece, file)) > 0) {
        reader.feed(piece, count);
        total += static_cast<int64_t>(count);
    }
    const bool readWhole = !std::ferror(file) && total <= kMaxSceneFileBytes;
    std::fclose(file);
    if (!readWhole) return {};
    finishCheck(reader, report, out);
    return out;
}

namespace {

// Control bytes as \xNN, so that a scene file cannot send escape sequences to
// the terminal that shows its diagnostics; other bytes (UTF-8 among them) stay.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

}  // namespace

std::string formatDiagnostic(const char* fileName, const SceneDiagnostic& diagnostic) {
    return printable(fileName) + ":" + std::to_string(diagnostic.line) +
           (diagnostic.error ? ": error: " : ": warning: ") + printable(diagnostic.text);
}
