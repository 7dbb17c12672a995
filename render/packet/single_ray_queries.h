#pragma once

#include "render/packet/scene_view.h"

// The single-ray walks of the wide index (single_ray_tracer.h) for rays given
// one by one, as each instruction set's kernels compile them: for the test that
// holds them to the literal sphere tests at constructed worst cases, and for
// the ray census (frame/frame_ray_census.cpp). single_ray_queries.cpp, compiled
// once per instruction set into the namespace of its name.

// How many rays the lane forms below take at once: a packet of SSE2 kernels.
constexpr int kQueryLanes = 8;

namespace sse2 {
void nearestSphere(const SceneView& scene, const float start[3], const float dir[3],
                   float& distance, int& index);
bool isShadowed(const SceneView& scene, const float start[3], const float dir[3],
                float lightDistance);
int wideChildrenMet(const SceneView& scene, int node, const float start[3], const float dir[3],
                float limit, float growth);
void nearestSpheresOfLanes(const SceneView& scene, const float start[3][kQueryLanes],
                           const float dir[3][kQueryLanes], int lanes,
                           float distance[kQueryLanes], int index[kQueryLanes]);
int shadowedLanes(const SceneView& scene, const float start[3][kQueryLanes],
                  const float dir[3][kQueryLanes], const float lightDistance[kQueryLanes],
                  int lanes);
}  // namespace sse2

namespace avx2 {
// The nearest sphere on the ray below kMaxHitDistance: its distance and index
// (-1 and kMaxHitDistance for none).
void nearestSphere(const SceneView& scene, const float start[3], const float dir[3],
                   float& distance, int& index);
bool isShadowed(const SceneView& scene, const float start[3], const float dir[3],
                float lightDistance);
// The slots of wide node `node` whose boxes the walks find the ray meets within
// `limit`, with every padding grown by `growth` (a bit a slot); for a ray
// whose direction takes the index.
int wideChildrenMet(const SceneView& scene, int node, const float start[3], const float dir[3],
                float limit, float growth);
// The two queries above for the rays of `lanes` (a bit a lane) of a packet,
// each coordinate's lanes in a row, as the kernels ask them of scattered rays
// (single_ray_lanes.h: on AVX2 two walks side by side). The nearest sphere's
// index is -1 for none; the shadow answer is a bit a lane.
void nearestSpheresOfLanes(const SceneView& scene, const float start[3][kQueryLanes],
                           const float dir[3][kQueryLanes], int lanes,
                           float distance[kQueryLanes], int index[kQueryLanes]);
int shadowedLanes(const SceneView& scene, const float start[3][kQueryLanes],
                  const float dir[3][kQueryLanes], const float lightDistance[kQueryLanes],
                  int lanes);
}  // namespace avx2
