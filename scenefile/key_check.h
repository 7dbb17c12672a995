#pragma once

#include <cstddef>
#include <string>

#include "scenefile/checked_text.h"
#include "scenefile/scene_keys.h"

// The keys of a section against those that the loader reads (scene_keys.h):
// help with the spelling of an unknown key, with the synonyms a scene writer
// may guess before the nearest spelling, and the form of each known value.
namespace sceneCheck {

// Warns of a key given twice, of an unknown key with the known one it most
// likely means (if any is near), and of a known key whose value the loader reads otherwise
// than it looks (not of its form, white space inside it).
void checkKeys(const Section& section, const SectionKind& kind, Report& report);

// The edit distance of a and b, in any case, when it is at most `limit`;
// else limit + 1. It is at least the difference of their lengths, so a pair
// that differs more costs nothing, and only the cells of the table within
// `limit` of its diagonal are computed: O(|a| * limit) for any pair.
size_t editDistance(const std::string& a, const std::string& b, size_t limit);

// A number as the diagnostics show it.
std::string formatNumber(double value);

}  // namespace sceneCheck
