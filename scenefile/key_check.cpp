#include "scenefile/key_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "scenefile/number_text.h"

namespace sceneCheck {
namespace {

// Edits beyond which no known key is offered for an unknown one: as many as
// the longest known key has bytes. Two keys are never more edits apart than
// the longer has bytes, so every key up to that length is offered its nearest
// known key; a longer key that is further than that from all of them
// resembles none.
size_t suggestionReach() {
    static const size_t reach = [] {
        size_t longest = 0;
        for (const SectionKind& kind : sectionKinds())
            for (const KnownKey& known : kind.keys)
                longest = std::max(longest, std::strlen(known.name));
        return longest;
    }();
    return reach;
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
    const std::string value = shownText(entry.value);
    if (entry.spaced.empty()) {
        if (!fault.empty()) report.warn(entry.line, entry.key + " = " + value + fault);
        return;
    }
    // The cleaning joined what white space kept apart: "1 0.2 0.2" is 10.20.2.
    const std::string written =
        entry.key + " = " + shownText(entry.spaced) + ": spaces inside a value are removed, ";
    report.warn(entry.line, fault.empty() ? written + "so it reads as " + value
                                          : written + "and " + value + fault);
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
// kind of section, else the nearest in spelling within suggestionReach(); null
// for none.
const char* meantKey(const std::string& key, const SectionKind& kind) {
    for (const Synonym& synonym : kSynonyms)
        if (std::strcmp(synonym.kind, kind.name) == 0 && sameLetters(key, synonym.word))
            return synonym.key;
    const char* nearest = nullptr;
    size_t nearestDistance = suggestionReach() + 1;
    for (const KnownKey& known : kind.keys) {
        const size_t distance = editDistance(key, known.name, suggestionReach());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = known.name;
        }
    }
    return nearest;
}

}  // namespace

size_t editDistance(const std::string& a, const std::string& b, size_t limit) {
    const size_t beyond = limit + 1;
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
        return beyond;
    // The table row by row over a; cells outside the band count as beyond.
    std::vector<size_t> row(b.size() + 1, beyond);
    for (size_t j = 0; j <= std::min(b.size(), limit); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        const size_t first = i > limit ? i - limit : 1;
        const size_t last = std::min(b.size(), i + limit);
        size_t diagonal = row[first - 1];
        row[first - 1] = first == 1 ? std::min(i, beyond) : beyond;
        for (size_t j = first; j <= last; ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1), beyond});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string formatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void checkKeys(const Section& section, const SectionKind& kind, Report& report) {
    std::map<std::string_view, int> firstLine;  // of each key, which the section holds
    for (const Entry& entry : section.entries) {
        const auto [place, isNew] = firstLine.emplace(entry.key, entry.line);
        if (!isNew) {
            report.warn(entry.line, shownText(entry.key) + " appears again in " +
                                        section.name + "; the first value (line " +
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
        std::string text =
            "unknown key " + shownText(entry.key) + " in " + section.name + " is ignored";
        if (const char* meant = meantKey(entry.key, kind))
            text += std::string(": did you mean ") + meant + "?";
        if (entry.key.find(';') != std::string::npos)
            text += " (the key holds a ';': an '=' is missing before it)";
        report.warn(entry.line, text);
    }
}

}  // namespace sceneCheck
