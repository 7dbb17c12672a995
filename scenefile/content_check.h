#pragma once

#include <vector>

#include "scenefile/checked_text.h"

namespace sceneCheck {

// The content of a well-formed text, section by section: sections that the
// loader never reads, the keys of those it reads (key_check.h), records beyond
// their count, each of the loader's refusals (scene_refusals.h) as an error at
// the line of its cause, and, for a scene that loads, what its image will show.
void checkContent(const std::vector<Section>& sections, Report& report);

}  // namespace sceneCheck
