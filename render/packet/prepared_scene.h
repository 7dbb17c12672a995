#pragma once

#include <vector>

#include "render/packet/scene_view.h"
#include "render/packet/sphere_hierarchy.h"
#include "render/packet/still_packets.h"
#include "render/scene.h"

// The per-frame form of a Scene that the packet kernels read: structure of
// arrays, materials resolved per object, the sphere hierarchy and the sRGB
// thresholds. prepareScene rebuilds it between frames into the same storage, so
// that a frame of an unchanged scene shape allocates nothing.
struct PreparedScene {
#define ORBSHADE_VIEW_STORAGE(name, count) std::vector<float> name;
    ORBSHADE_VIEW_ARRAYS(ORBSHADE_VIEW_STORAGE)
#undef ORBSHADE_VIEW_STORAGE
    SphereHierarchy hierarchy;
    SceneView view{};
    StillPackets still;  // kept from frame to frame where the caller allows it
};

void prepareScene(const Scene& scene, PreparedScene& prepared,
                  const SingleRayChoice& singleRays = {});
