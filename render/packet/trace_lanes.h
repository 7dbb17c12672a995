#pragma once

// traceRay (render/tracer.h) for a packet of primary rays: every lane performs
// the literal trace's IEEE operations in its order; branches become masks, and
// a lane that has finished is never written again. Each level's nearest hit
// and shadow rays take the route that its rays and the scene allow; the table
// of routes, with what makes each exact, is docs/fast-path.md.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/exact_math_lanes.h"
#include "math/lanes.h"
#include "render/packet/box_padding.h"
#include "render/packet/box_test.h"
#include "render/packet/hit_objects_lanes.h"
#include "render/packet/nearest_hit_lanes.h"
#include "render/packet/scene_view.h"
#include "render/packet/shadow_lanes.h"
#include "render/packet/single_ray_lanes.h"
#include "render/packet/still_packets.h"
#include "render/packet/vec3_lanes.h"
#include "render/tracer.h"

namespace {

// The nearest hit of level `level`: alone where the rays have scattered, else
// as a packet; with kCandidates, level 0 among the packet's candidates.
template <int N, bool kCandidates>
NearestHit<N> findNearestHitAtLevel(const SceneView& s, int level,
                                    const PrimaryCandidates& candidates,
                                    const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir,
                                    vmask<N> active) {
    if (level >= s.singleNearestFromLevel)
        return findNearestHitEachLane(s, start, dir, active);
    if (kCandidates && level == 0)
        return findPrimaryHitLanes(s, candidates, start, dir, active);
    const int padding = s.nodeCount == 0 ? kSpheresInOrder
                        : level == 0     ? kPrimaryRays
                                         : directionClassLanes(dir, active);
    return findNearestHitLanes(s, padding, start, dir, active);
}

template <int N, bool kCandidates>
vmask<N> findShadowingSphereAtLevel(const SceneView& s, int level, const Vec3Lanes<N>& point,
                                    const Vec3Lanes<N>& toLight, vfloat<N> distance,
                                    vmask<N> lanes) {
    if (level >= s.singleShadowsFromLevel)
        return findShadowingSphereEachLane<N, kCandidates>(s, point, toLight, distance, lanes);
    return findShadowingSphereLanes(s, point, toLight, distance, lanes);
}

// Whether a trace also watches for spheres: a lane's rays meet a sphere where
// one is its nearest hit at some level or blocks one of its shadow rays. A
// trace whose lanes meet none depends on the planes, lights and materials
// alone, not on where the spheres are (row_lanes.h keeps such packets' bytes
// while spheres move).
// A shadow ray of the first kKeptShadowLevels levels toward one of the first
// kKeptShadowLights lights that a sphere blocks is kept in `shadows` instead
// (still_packets.h): where it is blocked again, its light is again unseen.
enum class SphereWatch {
    kNone,    // the colour alone
    kColour,  // the colour; in `spheresMet` the lanes that meet a sphere, in
              // `shadows` the kept shadow rays that are blocked
    kOnly,    // no colour: `spheresMet` holds lanes that meet a sphere, or whose
              // kept shadow rays are blocked otherwise than `shadows` says; none
              // if none does
    kMargins, // kOnly, and each sphere's margin over the rays folded into
              // `margins` (foldSphereMargins), for a trace whose kept shadow
              // rays are all open
};

// How far each sphere may move (its center, in the Euclidean norm) before one
// of the rays start + t dir, 0 <= t <= limit, on `lanes`, could have a root
// that the literal test accepts, for directions of padding class `kind`:
// margins[i] takes the least of its lanes and of what it held, at most
// kMarginCap; 0 where nothing is known (a class outside both, a NaN).
//
// Why a sphere at C + v, |v| < m, has no accepted root on such a ray where m
// is the computed margin. Let W = C - S, e = D . D - 1, tau the parameter
// nearest to C on the segment (W . D / (1 + e) clamped to [0, limit]) and
// d_seg = |W - tau D|. The kernel forms w = fl(C - S), along = fl(w . D),
// t = along clamped, off = fl(w - fl(D t)), d = fl(sqrt(fl(off . off))) and
// q = fl(sqrt(fl(w . w))), u = 2^-24:
// - |along - W . D / (1 + e)| <= |W| |D| (4.02 u + 1.01 |e|) (w within u |W|,
//   the dot's three terms within 3.01 u of their magnitudes, the factor
//   1 / (1 + e)), and clamping does not widen it, so |t - tau| is as small.
// - |W - t D| >= |off| - u (|W| + |t| |D|) - u |off|, |off| >= d (1 - 2.51 u),
//   |t| |D| <= |W| (1 + |e|)(1 + 4.02 u) and |W| <= q (1 + 3.6 u).
// - d_seg >= |W - t D| - |t - tau| |D|, so
//   d_seg >= d (1 - 3.52 u) - q (6.1 u + 1.02 |e|) to first order;
//   SphereMarginBound's linear term holds twice that slope.
// At C + v the segment lies at least d_seg - |v| from the center, and the start
// within q (1 + 2^-20) + kMarginCap of it; rootReach bounds how far outside the
// sphere the point S + t D of an accepted root (0.1 < t < limit) lies, for a
// start that near. So no accepted root exists while |v| is below
// d_seg - r - reach, which the margin is at most: each term rounded toward
// it by more than its float rounding (each product and sum of positive terms
// within u of itself, six of them; the difference within u, and the result
// times 1 - 2^-20).
// The segments: a level's nearest-hit rays up to the planes' nearest hit
// (kMaxHitDistance where there is none), since a sphere's root beyond it is
// not the nearest; shadow rays up to their light's distance, however far.
template <int N>
void foldSphereMargins(const SceneView& s, const SphereMarginBound* bounds, int kind,
                       const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir, vfloat<N> limit,
                       vmask<N> lanes, vfloat<N>* margins) {
    using F = vfloat<N>;
    if (kind == kSpheresInOrder) {
        for (int i = 0; i < s.sphereCount; ++i) margins[i] = F(0.0f);
        return;
    }
    for (int i = 0; i < s.sphereCount; ++i) {
        const SphereMarginBound& b = bounds[i * kPaddingClasses + kind];
        const Vec3Lanes<N> w =
            Vec3Lanes<N>{F(s.sphereX[i]), F(s.sphereY[i]), F(s.sphereZ[i])} - start;
        const F along = dot(w, dir);
        const F t = select(along > limit, limit, select(along > F(0.0f), along, F(0.0f)));
        const Vec3Lanes<N> off = w - dir * t;
        const F d = sqrt(dot(off, off));
        const F q = sqrt(dot(w, w)) * F(1.0f + 0x1p-20f) + F(kMarginCap);
        const F reach = minOfNumbers(F(b.perDistance) * q, F(b.perSquaredDistance) * q * q) +
                        F(b.linear) * q + F(b.constant);
        const F m = (d * F(1.0f - 0x1p-20f) - reach * F(1.0f + 0x1p-20f)) * F(1.0f - 0x1p-20f);
        const F margin = select(lanes, select(m > F(0.0f), m, F(0.0f)), F(kMarginCap));
        margins[i] = minOfNumbers(margins[i], margin);
    }
}

// traceRay for N primary rays at once; with kCandidates they can meet the
// spheres of the index only among `candidates`. The directions of later levels
// are classed for the index's padding as they are formed.
template <int N, bool kCandidates, SphereWatch kWatch = SphereWatch::kNone>
ColorLanes<N> traceRayLanes(const SceneView& s, Vec3Lanes<N> start, Vec3Lanes<N> dir,
                            const PrimaryCandidates& candidates,
                            vmask<N>* spheresMet = nullptr,
                            BlockedShadows* shadows = nullptr,
                            const SphereMarginBound* marginBounds = nullptr,
                            vfloat<N>* margins = nullptr) {
    static_assert(N <= 16, "lanes fit in BlockedShadows");
    constexpr bool kOnlyWatch = kWatch == SphereWatch::kOnly || kWatch == SphereWatch::kMargins;
    using F = vfloat<N>;
    ColorLanes<N> result{F(0.0f), F(0.0f), F(0.0f)};
    F weight(1.0f);
    vmask<N> active = allLanes<N>();
    vmask<N> met = noLanes<N>();
    if constexpr (kWatch == SphereWatch::kColour) *shadows = BlockedShadows{};
    for (int level = 0; level < kMaxTraceLevels; ++level) {
        // Nearest hit
        const NearestHit<N> hit =
            findNearestHitAtLevel<N, kCandidates>(s, level, candidates, start, dir, active);
        if constexpr (kWatch == SphereWatch::kMargins)
            foldSphereMargins(s, marginBounds,
                              level == 0 ? kPrimaryRays : directionClassLanes(dir, active),
                              start, dir, hit.distance, active, margins);
        active = active & (hit.object >= F(0.0f));
        if constexpr (kWatch != SphereWatch::kNone) {
            met = met | (active & (hit.object < F(static_cast<float>(s.sphereCount))));
            if constexpr (kOnlyWatch) {
                if (any(met)) break;
            }
        }
        if (!any(active)) break;

        const Vec3Lanes<N> point = start + dir * hit.distance;

        // Surface normal and material
        const HitObjects<N> objects = gatherHitObjects(s, hit.object, active);
        Vec3Lanes<N> normal = surfaceNormalLanes(s, objects, point, dir);
        active = active & (dot(normal, normal) != F(0.0f));
        if (!any(active)) break;
        normal = normalize(normal);

        const ColorLanes<N> diffuse{fetch(s.diffuseRed, objects),
                                    fetch(s.diffuseGreen, objects),
                                    fetch(s.diffuseBlue, objects)};
        const ColorLanes<N> specular{fetch(s.specularRed, objects),
                                     fetch(s.specularGreen, objects),
                                     fetch(s.specularBlue, objects)};
        const F power = fetch(s.power, objects);
        // One integer power on every lane (one material, or several of one power)
        // takes square and multiply at once; others sort their lanes by power.
        const F squaringPower = fetch(s.squaringPower, objects);
        const float sharedSquaringPower =
            all(squaringPower == F(squaringPower.first())) ? squaringPower.first() : 0.0f;
        const F reflection = fetch(s.reflection, objects);
        const F normalDotDir = dot(normal, dir);

        // Lights
        for (int j = 0; j < s.lightCount; ++j) {
            const Vec3Lanes<N> position{F(s.lightX[j]), F(s.lightY[j]), F(s.lightZ[j])};
            const Vec3Lanes<N> v = position - point;
            vmask<N> lanes = andNot(active, dot(normal, v) <= F(0.0f));  // behind the surface
            if (!any(lanes)) continue;
            const F vv = dot(v, v);
            lanes = lanes & (vv != F(0.0f));
            if (!any(lanes)) continue;
            const F distance = sqrt(vv);
            const Vec3Lanes<N> toLight = v * (F(1.0f) / distance);
            const vmask<N> shadowed = findShadowingSphereAtLevel<N, kCandidates>(
                s, level, point, toLight, distance, lanes);
            if constexpr (kWatch != SphereWatch::kNone) {
                const bool kept = level < kKeptShadowLevels && j < kKeptShadowLights;
                if (!kept) {
                    met = met | shadowed;
                } else if (kWatch == SphereWatch::kColour) {
                    shadows->lanes[level][j] = static_cast<uint16_t>(laneBits(shadowed));
                } else if (laneBits(shadowed) != shadows->lanes[level][j]) {
                    met = allLanes<N>();
                }
                if (kOnlyWatch) {
                    if (any(met)) break;
                    if constexpr (kWatch == SphereWatch::kMargins)
                        foldSphereMargins(s, marginBounds, directionClassLanes(toLight, lanes),
                                          point, toLight, distance, lanes, margins);
                    continue;
                }
            }
            const vmask<N> lit = andNot(lanes, shadowed);
            if (!any(lit)) continue;
            const ColorLanes<N> intensity{F(s.lightRed[j]), F(s.lightGreen[j]),
                                          F(s.lightBlue[j])};

            // Lambert
            const F lambert = dot(normal, toLight);
            const F lambertWeight = lambert * weight;
            result.red = select(lit, result.red + intensity.red * lambertWeight * diffuse.red,
                                result.red);
            result.green =
                select(lit, result.green + intensity.green * lambertWeight * diffuse.green,
                       result.green);
            result.blue = select(
                lit, result.blue + intensity.blue * lambertWeight * diffuse.blue, result.blue);

            // Blinn-Phong
            const Vec3Lanes<N> half = toLight - dir;
            const F hh = dot(half, half);
            const vmask<N> shiny = andNot(lit, hh == F(0.0f));
            if (!any(shiny)) continue;
            const F cosine = lambert - normalDotDir;
            const F clamped = select(cosine < F(0.0f), F(0.0f), cosine);  // as std::max(c, 0)
            const F blinn = clamped * (F(1.0f) / sqrt(hh));
            const F specularWeight =
                (sharedSquaringPower != 0.0f
                     ? powLanesIntegerExponent(blinn, sharedSquaringPower, shiny)
                     : powLanes(blinn, power, shiny)) *
                weight;
            result.red = select(
                shiny, result.red + specular.red * specularWeight * intensity.red, result.red);
            result.green =
                select(shiny, result.green + specular.green * specularWeight * intensity.green,
                       result.green);
            result.blue =
                select(shiny, result.blue + specular.blue * specularWeight * intensity.blue,
                       result.blue);
        }

        if constexpr (kOnlyWatch) {
            if (any(met)) break;
        }

        // Mirror the ray
        weight = weight * reflection;
        start = point;
        dir = mirror(dir, normal);
        active = andNot(active, weight <= F(0.0f));
        if (!any(active)) break;
    }
    if constexpr (kWatch != SphereWatch::kNone) *spheresMet = met;
    return result;
}

}  // namespace
