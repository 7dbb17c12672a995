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
#include "render/packet/walk_counters.h"
#include "render/tracer.h"

namespace {

// The nearest hit of level `level`: alone where the rays have scattered, else
// as a packet; with kCandidates, level 0 among the packet's candidates.
template <int N, bool kCandidates>
NearestHit<N> findNearestHitAtLevel(const SceneView& s, int level,
                                    const PrimaryCandidates& candidates,
                                    const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir,
                                    vmask<N> active) {
    ORBSHADE_COUNT_QUERY(kNearestQuery, level, laneBits(active),
                         level < s.singleNearestFromLevel);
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
    ORBSHADE_COUNT_QUERY(kShadowQuery, level, laneBits(lanes),
                         level < s.singleShadowsFromLevel);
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
              // `margins` (foldSphereMargins)
};

// How far each sphere may move (its center, in the Euclidean norm) before the
// rays start + t dir, 0 <= t <= limit, on `lanes`, of directions of padding
// class `kind`, could be answered otherwise by the literal test: margins[i]
// takes the least of its lanes and of what it held (at most kMarginCap); 0
// where nothing is known (a class outside both, a NaN). Where a lane is not
// in `blocked`, no sphere may come to have an accepted root on it; where it is
// (a kept shadow ray that a sphere blocks), one sphere must keep blocking it,
// the one with the largest margin for it, and the others may do anything.
//
// The rounding, with u = 2^-24, W = C - S for the center C, e = D . D - 1
// (|e| at most E, the class's bound: 0 for primary rays, else its error plus
// 3.02 u), tau the parameter nearest to C on the segment (W . D / (1 + e)
// clamped to [0, limit]) and d_seg = |W - tau D|. The kernel forms
// w = fl(C - S), along = fl(w . D), t = along clamped, off = fl(w - fl(D t)),
// d = fl(sqrt(fl(off . off))) and q = fl(sqrt(fl(w . w))):
// - |along - W . D| <= 4.02 u |W| |D| (w within u |W|, the dot's three terms
//   within 3.01 u of their magnitudes), and W . D / (1 + e) lies within
//   1.01 |e| |W| |D| of W . D; clamping does not widen |t - tau|.
// - |W - t D| lies within u (|W| + |t| |D|) + u |off| of |off|, and |off|
//   within 2.51 u d of d; |t| |D| <= |W| (1 + E)(1 + 4.02 u), |W| <= q (1 + 3.6 u).
// - d_seg >= |W - t D| - |t - tau| |D|, so to first order
//   d_seg >= d (1 - 3.52 u) - q (6.1 u + 1.02 E); SphereMarginBound's linear
//   term holds twice that slope. And the distance from the line is at most
//   |W - t D| <= d (1 + 4 u) + 2.1 u q.
// A center moved by v, |v| < m <= kMarginCap, lies within Q = q (1 + 2^-20) +
// kMarginCap of the start; the literal test works with the center
// C'' = S + fl(C + v - S), within u Q of C + v.
// - Open lanes: at C + v the segment lies at least d_seg - m from the center,
//   and rootReach bounds how far outside the sphere the point S + t D of an
//   accepted root (0.1 < t < limit) lies, for a start within Q. So none exists
//   while m stays below d_seg - r - reach(Q).
// - Blocked lanes: the literal test blocks the ray where disc >= 0 and
//   0.1 < fl(b - s) < limit (the near root). Step 1 of box_padding.cpp, turned
//   around (the same error terms, with disc >= 0 bounding the difference it
//   rounds), gives disc >= (1 - 2 u) r^2 - (1 + e) d''^2 - (E + 10.1 u)(1 + 3 u) Q^2
//   for the distance d'' <= d (1 + 4 u) + 3.1 u Q + m of C'' from the line, and
//   s <= (1 + 2.6 u) r + sqrt(E + 10.2 u)(1 + 2 u) Q. And b = fl(o . D) lies
//   within (m + 8.2 u Q)(1 + E) of along. So, with every error term doubled:
//     m1 = sqrt(((1 - 4 u) r^2 - 2 (E + 10.1 u)(1 + 3 u) Q^2) / (1 + E))
//          - d (1 + 8 u) - 6.2 u Q
//     m2 = (along - (1 + 5.2 u) r - 0.1 (1 + 2 u)
//           - Q (16.4 u (1 + E) + 2 sqrt(E + 10.2 u)(1 + 2 u))) / (1 + E)
//     m3 = (limit (1 - 2 u) - along - 16.4 u (1 + E) Q) / (1 + E)
//   and while m stays below all three the near root is accepted.
// Each margin is formed rounded toward none (each sum or product of positive
// terms within u of itself, widened by 2^-20 of itself, and each difference
// times 1 - 2^-20), less 2^-20 for subnormal products.
// The segments: a level's nearest-hit rays up to the planes' nearest hit
// (kMaxHitDistance where there is none), since a sphere's root beyond it is
// not the nearest; shadow rays up to their light's distance, however far.
template <int N>
void foldSphereMargins(const SceneView& s, const SphereMarginBound* bounds, int kind,
                       const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir, vfloat<N> limit,
                       vmask<N> lanes, vmask<N> blocked, vfloat<N>* margins) {
    using F = vfloat<N>;
    if (kind == kSpheresInOrder) {
        for (int i = 0; i < s.sphereCount; ++i) margins[i] = F(0.0f);
        return;
    }
    const F up(1.0f + 0x1p-20f), down(1.0f - 0x1p-20f), tiny(0x1p-20f), zero(0.0f);
    const vmask<N> open = andNot(lanes, blocked);
    const bool anyBlocked = any(blocked);
    F best(0.0f), bestSphere(-1.0f);
    for (int i = 0; i < s.sphereCount; ++i) {
        const SphereMarginBound& b = bounds[i * kPaddingClasses + kind];
        const Vec3Lanes<N> w =
            Vec3Lanes<N>{F(s.sphereX[i]), F(s.sphereY[i]), F(s.sphereZ[i])} - start;
        const F along = dot(w, dir);
        const F t = select(along > limit, limit, select(along > zero, along, zero));
        const Vec3Lanes<N> off = w - dir * t;
        const F d = sqrt(dot(off, off));
        const F q = (sqrt(dot(w, w)) * up + F(kMarginCap)) * up;  // Q
        const F reach = minOfNumbers(F(b.perDistance) * q, F(b.perSquaredDistance) * q * q) +
                        F(b.linear) * q + F(b.constant);
        const F m = (d * down - (reach + tiny) * up) * down;
        margins[i] =
            minOfNumbers(margins[i], select(open, select(m > zero, m, zero), F(kMarginCap)));
        if (!anyBlocked) continue;
        const F disc = (F(b.innerRadiusSquared) - F(b.innerQuadratic) * q * q * up) * down *
                       F(b.inverseStretch) * down;
        const F m1 = (sqrt(select(disc > zero, disc, zero)) * down -
                      ((d * up + F(0x1p-21f) * q) + tiny) * up) *
                     down;
        const F m2 = (along - ((F(b.nearRadius) + F(b.nearSlope) * q) + tiny) * up) * down *
                     F(b.inverseStretch) * down;
        const F m3 = ((limit * down - along) * down - (F(b.farSlope) * q + tiny) * up) * down *
                     F(b.inverseStretch) * down;
        const vmask<N> held = (m1 > zero) & (m2 > zero) & (m3 > zero);  // none NaN
        const F least = minOfNumbers(minOfNumbers(m1, m2), m3);
        const vmask<N> better = blocked & held & (least > best);
        best = select(better, least, best);
        bestSphere = select(better, F(static_cast<float>(i)), bestSphere);
    }
    if (!anyBlocked) return;
    // A blocked lane that no sphere surely keeps blocked leaves no margins.
    if (any(blocked & (bestSphere < zero))) {
        for (int i = 0; i < s.sphereCount; ++i) margins[i] = zero;
        return;
    }
    for (int i = 0; i < s.sphereCount; ++i)
        margins[i] = minOfNumbers(
            margins[i],
            select(blocked & (bestSphere == F(static_cast<float>(i))), best, F(kMarginCap)));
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
                              start, dir, hit.distance, active, noLanes<N>(), margins);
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
                                          point, toLight, distance, lanes, shadowed, margins);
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
