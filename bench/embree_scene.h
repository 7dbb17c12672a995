#pragma once

#include <embree3/rtcore.h>

#include <vector>

#include "render/scene.h"

// How the spheres' boxes are made.
//   Tight   center +- size, as a user of Embree writes them. The literal sphere
//           test accepts, by its rounding, rays that pass a little outside the
//           sphere (up to about ulp(q^2) / r, q the distance from the ray's start),
//           and Embree's box test drops a ray that lies in a face of the box,
//           parallel to it (a primary ray grazing a sphere's side): a few hits of
//           the literal test are missed.
//   Padded  widened by Orbshade's own bound on that rounding
//           (render/packet/box_padding.h: the loosest class of directions, each
//           sphere's radius, roots up to kMaxHitDistance), so that the box test
//           drops none but for shadow rays toward lights farther away than that,
//           which Orbshade's index widens further.
enum class SphereBoxes { Tight, Padded };

// A scene's spheres as Embree user geometry, for the side-by-side benchmark: one
// primitive per sphere (primID = its index in the scene), in a BVH of
// RTC_BUILD_QUALITY_HIGH. The callbacks test each sphere with the tracer's own
// sphere test (tracerSteps::intersectSphere) and accept a root by the literal
// loop's rules:
//   nearest hit  the near root if it lies beyond kMinHitDistance, else the far one;
//                kept when nearer than the ray's tfar (which starts at
//                kMaxHitDistance), or as near and of a lower index, so that the
//                least (distance, index) pair wins in whatever order Embree visits
//   occluded     either root strictly between kMinHitDistance and tfar (the light's
//                distance) blocks; tfar becomes -inf
// Planes are not in it: the tracer tests them beside it, as traceRay does. All
// scenes share one Embree device, made with the first.
class EmbreeScene {
public:
    explicit EmbreeScene(SphereBoxes boxes = SphereBoxes::Tight);
    ~EmbreeScene();
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    // False, with the device's message on stderr, when Embree cannot start.
    bool ready() const { return scene_ != nullptr; }

    // Builds the BVH over the scene's spheres anew, as Orbshade's frame rebuilds
    // its index every frame; the scene must outlive the queries.
    void build(const Scene& scene);

    RTCScene handle() const { return scene_; }
    const Scene& scene() const { return *source_; }

    // What the bounds callback reads: the spheres and, padded, each one's padding.
    struct Boxes {
        const Sphere* spheres = nullptr;
        const float* padding = nullptr;  // null: tight
    };

private:
    SphereBoxes kind_;
    RTCScene scene_ = nullptr;
    RTCGeometry spheres_ = nullptr;
    const Scene* source_ = nullptr;
    std::vector<float> padding_;
    Boxes boxes_;
};
