// Compiled once per instruction set, into namespace ORBSHADE_ISA (see
// cmake/instruction_sets.cmake).
#include "render/packet/single_ray_queries.h"

#include "render/packet/single_ray_lanes.h"
#include "render/packet/single_ray_tracer.h"

namespace ORBSHADE_ISA {

// Both outputs are overwritten before the walk, which reads them as the hit to beat: a sphere
// replaces the pair only with a smaller distance, or an equal distance and a lower index.
void nearestSphere(const SceneView& scene, const float start[3], const float dir[3],
                   float& distance, int& index) {
    distance = kMaxHitDistance;
    index = -1;
    nearestSphereSingle<8>(scene, {start[0], start[1], start[2], dir[0], dir[1], dir[2]},
                           distance, index);
}

// A root exactly at lightDistance does not block, since both comparisons are strict. Beyond
// kMaxHitDistance the walk widens its boxes to suit the longer limit.
bool isShadowed(const SceneView& scene, const float start[3], const float dir[3],
                float lightDistance) {
    return findShadowingSphereSingle<8>(
        scene, {start[0], start[1], start[2], dir[0], dir[1], dir[2]}, lightDistance);
}

int wideChildrenMet(const SceneView& scene, int node, const float start[3], const float dir[3],
                float limit, float growth) {
    const SingleRay ray{start[0], start[1], start[2], dir[0], dir[1], dir[2]};
    const int padding = singleDirectionClass(ray);
    // The class selects a row of node.pad, and kSpheresInOrder means that no row fits the
    // direction.
    ORBSHADE_DCHECK(padding != kSpheresInOrder);
    // kGrown adds growth to the stored padding and never reads the scale, so a growth of 0 tests
    // the boxes as stored.
    return childrenMet<8, PadForm::kGrown>(scene.wideNodes[node], padding,
                                           PadChange{1.0f, growth}, BroadcastRay<8>(ray), limit)
        .met;
}

namespace {

Vec3Lanes<kQueryLanes> laneVectors(const float v[3][kQueryLanes]) {
    using F = vfloat<kQueryLanes>;
    return {F::load(v[0]), F::load(v[1]), F::load(v[2])};
}

}  // namespace

// Lanes left out of the mask walk no spheres; they start at kMaxHitDistance and -1.
void nearestSpheresOfLanes(const SceneView& scene, const float start[3][kQueryLanes],
                           const float dir[3][kQueryLanes], int lanes,
                           float distance[kQueryLanes], int index[kQueryLanes]) {
    const NearestHit<kQueryLanes> hit = findNearestHitEachLane(
        scene, laneVectors(start), laneVectors(dir), laneMask<kQueryLanes>(lanes));
    alignas(32) float object[kQueryLanes];
    hit.distance.store(distance);
    hit.object.store(object);
    // Indices travel as floats, exact up to 2^24, and -1.0f converts back to -1.
    for (int i = 0; i < kQueryLanes; ++i) index[i] = static_cast<int>(object[i]);
}

// With lanes = 5 just lanes 0 and 2 are walked, so the result is 0, 1, 4 or 5. All eight light
// distances are loaded regardless.
int shadowedLanes(const SceneView& scene, const float start[3][kQueryLanes],
                  const float dir[3][kQueryLanes], const float lightDistance[kQueryLanes],
                  int lanes) {
    return laneBits(findShadowingSphereEachLane<kQueryLanes, true>(
        scene, laneVectors(start), laneVectors(dir), vfloat<kQueryLanes>::load(lightDistance),
        laneMask<kQueryLanes>(lanes)));
}

}  // namespace ORBSHADE_ISA
