/*
 * Flattens a scene into the vectors of a PreparedScene and points its SceneView at them, so that
 * the view is what the row code reads. The arrays are sized first, then filled by spheres, planes
 * and lights; after that the sphere hierarchy is built, and the padding factors and single-ray
 * levels are derived from it. The view owns none of this: its pointers lead into the
 * PreparedScene's own storage and hold until that storage is next resized or rebuilt.
 */
#include "render/packet/prepared_scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "math/exact_math.h"
#include "render/packet/box_padding.h"
#include "render/tracer.h"

// Every materialId must be a valid index into scene.materials, since it is used unchecked.
void prepareScene(const Scene& scene, PreparedScene& p, const SingleRayChoice& singleRays) {
    const size_t spheres = scene.spheres.size();
    const size_t planes = scene.planes.size();
    const size_t lights = scene.lights.size();
    const size_t objects = spheres + planes;
    SceneView& v = p.view;
    v.sphereCount = static_cast<int>(spheres);
    v.planeCount = static_cast<int>(planes);
    v.lightCount = static_cast<int>(lights);
// The counts in the array list are expanded here, so they resolve against the locals above. data()
// is taken after resize, which may move the storage; the loops below only assign elements, which
// leaves these pointers valid.
#define ORBSHADE_SIZE_AND_VIEW(name, count) \
    p.name.resize(count);                   \
    v.name = p.name.data();
    ORBSHADE_VIEW_ARRAYS(ORBSHADE_SIZE_AND_VIEW)
#undef ORBSHADE_SIZE_AND_VIEW

    const auto setMaterial = [&](size_t object, int32_t materialId) {
        const Material& m = scene.materials[materialId];
        p.diffuseRed[object] = m.diffuse.red;
        p.diffuseGreen[object] = m.diffuse.green;
        p.diffuseBlue[object] = m.diffuse.blue;
        p.reflection[object] = m.reflection;
        p.specularRed[object] = m.specular.red;
        p.specularGreen[object] = m.specular.green;
        p.specularBlue[object] = m.specular.blue;
        p.power[object] = m.power;
        // Zero marks a power that usesSquareAndMultiply turns down; the power itself is still in
        // the power array.
        p.squaringPower[object] = usesSquareAndMultiply(m.power) ? m.power : 0.0f;
    };
    for (size_t i = 0; i < spheres; ++i) {
        const Sphere& s = scene.spheres[i];
        p.sphereX[i] = s.center.x;
        p.sphereY[i] = s.center.y;
        p.sphereZ[i] = s.center.z;
        p.sphereRadiusSquared[i] = s.size * s.size;  // as the literal test forms it
        setMaterial(i, s.materialId);
    }
    for (size_t i = 0; i < planes; ++i) {
        const Plane& q = scene.planes[i];
        p.planeNormalX[i] = q.normal.x;
        p.planeNormalY[i] = q.normal.y;
        p.planeNormalZ[i] = q.normal.z;
        p.planeCenterX[i] = q.center.x;
        p.planeCenterY[i] = q.center.y;
        p.planeCenterZ[i] = q.center.z;
        // Objects number the spheres first and the planes after them: with 3 spheres, plane 1 is
        // object 4.
        setMaterial(spheres + i, q.materialId);
    }
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        const Light& l = scene.lights[i];
        p.lightX[i] = l.position.x;
        p.lightY[i] = l.position.y;
        p.lightZ[i] = l.position.z;
        p.lightRed[i] = l.intensity.red;
        p.lightGreen[i] = l.intensity.green;
        p.lightBlue[i] = l.intensity.blue;
    }
    // Must come before the view's hierarchy fields are set below, as they take their pointers and
    // counts from the result.
    buildSphereHierarchy(scene.spheres, p.hierarchy, singleRays.spheres);
    static const std::array<float, kPaddingClasses> growth = [] {
        std::array<float, kPaddingClasses> g{};
        for (int c = 0; c < kPaddingClasses; ++c)
            g[c] = paddingGrowth(static_cast<PaddingClass>(c));
        return g;
    }();
    for (int c = 0; c < kPaddingClasses; ++c) v.padGrowth[c] = growth[c];
    const SphereHierarchy& h = p.hierarchy;
    v.largestRadius = h.largestRadius;
    if (!h.nodes.empty()) {
        // Every box lies within the root's, so its corners bound every
        // coordinate that a padding was formed for.
        const BvhNode& root = h.nodes[0];
        // The largest magnitude on any axis: a root spanning -7 to 3 in x, and less elsewhere,
        // gives 7.
        const double largestCoordinate =
            std::max({std::fabs(double{root.minX}), std::fabs(double{root.minY}),
                      std::fabs(double{root.minZ}), std::fabs(double{root.maxX}),
                      std::fabs(double{root.maxY}), std::fabs(double{root.maxZ})});
        v.padShrink = paddingShrink(h.largestRadius, largestCoordinate);
    }
    v.nodeCount = static_cast<int>(h.nodes.size());
    v.nodes = h.nodes.data();
    v.leafSpheres = h.leafSpheres.data();
    v.leafFootprints = h.leafFootprints.data();
    v.outlierCount = static_cast<int>(h.outliers.size());
    v.outliers = h.outliers.data();
    v.wideNodeCount = static_cast<int>(h.wide.nodes.size());
    v.wideNodes = h.wide.nodes.data();
    v.wideBlocks = h.wide.blocks.data();
    // The threshold is held against the number of leaf entries, not against scene.spheres.
    v.shrinkPadding = v.wideNodeCount > 0 && static_cast<int>(h.leafSpheres.size()) >=
                                                 singleRays.shrinkPaddingSpheres;
    // Without the wide index no level takes single rays.
    const bool firstMirror = static_cast<int>(h.leafSpheres.size()) >=
                                 singleRays.firstMirrorSpheres &&
                             singleRays.nearestFromLevel > 1;
    // firstMirror can only lower the level: with enough leaf spheres a setting of 3 becomes 1,
    // while 0 stays 0 because of the test for more than 1.
    v.singleNearestFromLevel = v.wideNodeCount == 0 ? kMaxTraceLevels
                               : firstMirror        ? 1
                                                    : singleRays.nearestFromLevel;
    v.singleShadowsFromLevel =
        v.wideNodeCount > 0 ? singleRays.shadowsFromLevel : kMaxTraceLevels;
    v.srgb = &srgbByteTable();
}
