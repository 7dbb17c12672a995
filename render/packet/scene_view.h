#pragma once

#include "render/packet/box_padding.h"
#include "render/packet/sphere_hierarchy.h"
#include "render/packet/srgb_byte_table.h"
#include "render/packet/wide_hierarchy.h"

// The read-only form of a prepared scene that the packet kernels take: plain
// pointers into the prepared storage, structure of arrays, materials resolved
// per object. Objects are numbered spheres first, then planes.

// The float arrays of the view, each with the count of its entries: per sphere,
// plane, light, or object. squaringPower is the material's power where it is an
// integer from 1 to 1024 in magnitude (square and multiply), else 0. The view's
// pointers and the prepared scene's storage are both declared from this list;
// prepareScene sizes each array by the count its tag names, a local variable of
// the same name there.
// clang-format off
#define ORBSHADE_VIEW_ARRAYS(ARRAY)                                                      \
    ARRAY(sphereX, spheres) ARRAY(sphereY, spheres) ARRAY(sphereZ, spheres)              \
    ARRAY(sphereRadiusSquared, spheres)                                                  \
    ARRAY(planeNormalX, planes) ARRAY(planeNormalY, planes) ARRAY(planeNormalZ, planes)  \
    ARRAY(planeCenterX, planes) ARRAY(planeCenterY, planes) ARRAY(planeCenterZ, planes)  \
    ARRAY(lightX, lights) ARRAY(lightY, lights) ARRAY(lightZ, lights)                    \
    ARRAY(lightRed, lights) ARRAY(lightGreen, lights) ARRAY(lightBlue, lights)           \
    ARRAY(diffuseRed, objects) ARRAY(diffuseGreen, objects) ARRAY(diffuseBlue, objects)  \
    ARRAY(reflection, objects)                                                           \
    ARRAY(specularRed, objects) ARRAY(specularGreen, objects)                            \
    ARRAY(specularBlue, objects) ARRAY(power, objects) ARRAY(squaringPower, objects)
// clang-format on

struct SceneView {
    int sphereCount;
    int planeCount;
    int lightCount;
#define ORBSHADE_VIEW_POINTER(name, count) const float* name;
    ORBSHADE_VIEW_ARRAYS(ORBSHADE_VIEW_POINTER)
#undef ORBSHADE_VIEW_POINTER
    // The sphere index; nodeCount 0 when the spheres are tested one by one.
    // Spheres that it cannot bound are the outliers, tested one by one beside it.
    // A ray whose limit L exceeds kMaxHitDistance (a shadow ray toward a far
    // light) widens every box by padGrowth * (L - kMaxHitDistance) more.
    float padGrowth[kPaddingClasses];
    // A single ray whose limit is below kMaxHitDistance shrinks them by this,
    // where shrinkPadding is set (scenes of small spheres: below them the work
    // of shrinking costs more than it saves).
    PaddingShrink padShrink;
    bool shrinkPadding;
    float largestRadius;  // of the spheres in the index
    int nodeCount;
    const BvhNode* nodes;
    const LeafSphere* leafSpheres;
    const PrimaryFootprint* leafFootprints;  // beside leafSpheres
    int outlierCount;
    const LeafSphere* outliers;
    // The eight-wide index for rays traced one at a time (on eight lanes), and
    // the levels from which nearest hits and shadow rays take it; wideNodeCount
    // 0, and the levels kMaxTraceLevels, where the scene has too few spheres
    // for it to pay.
    int wideNodeCount;
    const WideNode* wideNodes;
    const SphereBlock* wideBlocks;
    int singleNearestFromLevel;
    int singleShadowsFromLevel;
    const SrgbByteTable* srgb;
};
