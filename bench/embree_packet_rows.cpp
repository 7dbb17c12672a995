// Compiled once per instruction set: into namespace ORBSHADE_ISA (see
// cmake/instruction_sets.cmake), always 8 lanes (two registers on SSE2).
#include "bench/embree_packet_rows.h"

#include <cstdint>

#include "bench/embree_single_rays.h"
#include "math/exact_math_lanes.h"
#include "math/lanes.h"
#include "render/literal_row.h"
#include "render/packet/hit_objects_lanes.h"
#include "render/packet/nearest_hit_lanes.h"
#include "render/packet/tone_map_lanes.h"
#include "render/packet/vec3_lanes.h"

namespace {

// Tied to the 8 of RTCRayHit8, RTCRay8 and the calls that take them: the lanes are stored straight
// into those structs.
constexpr int kLanes = 8;
using F = vfloat<kLanes>;
using M = vmask<kLanes>;
using V = Vec3Lanes<kLanes>;

// Turns a lane mask into Embree's form, one int per lane with -1 to trace and 0 to skip. Lane bits
// 0b101 give -1 in valid[0] and valid[2] and 0 in the rest.
void storeValid(M lanes, int* valid) {
    const int bits = laneBits(lanes);
    for (int i = 0; i < kLanes; ++i) valid[i] = bits >> i & 1 ? -1 : 0;
}

// Embree's rays start at 0 and end at tfar; the callbacks apply kMinHitDistance
// themselves, as the literal tests do.
template <class Rays>
void storeRays(const V& start, const V& dir, F tfar, Rays& r) {
    start.x.store(r.org_x);
    start.y.store(r.org_y);
    start.z.store(r.org_z);
    F(0.0f).store(r.tnear);
    dir.x.store(r.dir_x);
    dir.y.store(r.dir_y);
    dir.z.store(r.dir_z);
    F(0.0f).store(r.time);
    tfar.store(r.tfar);
    for (int i = 0; i < kLanes; ++i) {
        r.mask[i] = ~0u;
        r.id[i] = static_cast<unsigned>(i);
        r.flags[i] = 0;
    }
}

// The flags are set after rtcInitIntersectContext, which would overwrite them with its defaults.
RTCIntersectContext intersectContext(RTCIntersectContextFlags flags) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = flags;
    return context;
}

// The nearest sphere by Embree, then the planes in order, as findNearestHit.
NearestHit<kLanes> nearestHitEmbree(const EmbreeScene& embree, const SceneView& s,
                                    RTCIntersectContextFlags flags, const V& start,
                                    const V& dir, M active) {
    alignas(32) int valid[kLanes];
    alignas(32) RTCRayHit8 query;
    storeValid(active, valid);
    storeRays(start, dir, F(kMaxHitDistance), query.ray);
    // The invalid ID has to be there before the query: a miss leaves it as it is, and
    // intersectSphere reads it to tell a ray with no sphere yet from one with a tie to settle.
    for (int i = 0; i < kLanes; ++i) {
        query.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        query.hit.primID[i] = RTC_INVALID_GEOMETRY_ID;
        query.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
    }
    RTCIntersectContext context = intersectContext(flags);
    rtcIntersect8(valid, embree.handle(), &context, &query);
    alignas(32) float object[kLanes];
    // Object numbers travel as floats to fit a lane: primID 5 becomes 5.0, and a miss or a skipped
    // lane becomes -1, which traceEmbreeLanes drops with its test for object >= 0.
    for (int i = 0; i < kLanes; ++i)
        object[i] = valid[i] && query.hit.geomID[i] != RTC_INVALID_GEOMETRY_ID
                        ? static_cast<float>(query.hit.primID[i])
                        : -1.0f;
    // A lane without a sphere keeps tfar at kMaxHitDistance.
    NearestHit<kLanes> hit{F::load(query.ray.tfar), F::load(object)};
    nearestPlane(s, start, dir, active, hit);
    return hit;
}

// The lanes of `lanes` whose shadow ray some sphere blocks.
M shadowedEmbree(const EmbreeScene& embree, const V& point, const V& toLight, F distance,
                 M lanes) {
    alignas(32) int valid[kLanes];
    alignas(32) RTCRay8 shadow;
    storeValid(lanes, valid);
    storeRays(point, toLight, distance, shadow);
    RTCIntersectContext context = intersectContext(RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT);
    rtcOccluded8(valid, embree.handle(), &context, &shadow);
    // A blocked ray comes back with tfar = -inf, while a free one keeps its positive distance. The
    // mask with `lanes` is needed because lanes that were not traced may hold a meaningless
    // distance.
    return lanes & (F::load(shadow.tfar) < F(0.0f));
}

int countOf(M lanes) { return __builtin_popcount(static_cast<unsigned>(laneBits(lanes))); }

// traceRay for 8 primary rays (the lanes of `active`). The shading is that of
// traceRayLanes (render/packet/trace_lanes.h), the same lane operations in the
// same order, around Embree's queries; with `hybrid`, each lane still going
// after the primary level continues alone.
ColorLanes<kLanes> traceEmbreeLanes(const EmbreeScene& embree, const SceneView& s, V start,
                                    V dir, M active, bool hybrid, RayCensus& census) {
    ColorLanes<kLanes> result{F(0.0f), F(0.0f), F(0.0f)};
    F weight(1.0f);
    for (int level = 0; level < kMaxTraceLevels; ++level) {
        // Hybrid leaves here with start, dir, weight and active already moved on to level 1 by the
        // end of the first pass, which is the state the single-ray tracer picks up.
        if (hybrid && level == 1) break;
        (level == 0 ? census.primary : census.mirror) += countOf(active);
        // Nearest hit
        const NearestHit<kLanes> hit =
            nearestHitEmbree(embree, s,
                             level == 0 ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT
                                        : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT,
                             start, dir, active);
        active = active & (hit.object >= F(0.0f));
        if (!any(active)) return result;

        const V point = start + dir * hit.distance;

        // Surface normal and material
        const HitObjects<kLanes> objects = gatherHitObjects(s, hit.object, active);
        V normal = surfaceNormalLanes(s, objects, point, dir);
        // Must come before normalize, as a zero normal has no direction. Lanes dropped here still
        // go through the arithmetic below, possibly as NaN or infinity, but each write to result
        // selects by mask, so their colour stays as it was.
        active = active & (dot(normal, normal) != F(0.0f));
        if (!any(active)) return result;
        normal = normalize(normal);

        const ColorLanes<kLanes> diffuse{fetch(s.diffuseRed, objects),
                                         fetch(s.diffuseGreen, objects),
                                         fetch(s.diffuseBlue, objects)};
        const ColorLanes<kLanes> specular{fetch(s.specularRed, objects),
                                          fetch(s.specularGreen, objects),
                                          fetch(s.specularBlue, objects)};
        const F power = fetch(s.power, objects);
        const F squaringPower = fetch(s.squaringPower, objects);
        // One exponent for the packet if all eight lanes agree, else 0, which sends the light loop
        // to powLanes. Eight lanes of 16 give 16; seven of 16 and one of 32 give 0. Lanes outside
        // active are compared too.
        const float sharedSquaringPower =
            all(squaringPower == F(squaringPower.first())) ? squaringPower.first() : 0.0f;
        const F reflection = fetch(s.reflection, objects);
        const F normalDotDir = dot(normal, dir);

        // Lights
        for (int j = 0; j < s.lightCount; ++j) {
            const V position{F(s.lightX[j]), F(s.lightY[j]), F(s.lightZ[j])};
            const V v = position - point;
            M lanes = andNot(active, dot(normal, v) <= F(0.0f));  // behind the surface
            if (!any(lanes)) continue;
            const F vv = dot(v, v);
            // A light at the point itself already failed the test above. This one catches a v so
            // short that its square underflows, as 1e-30 squared does in float, which would make 1
            // / distance infinite.
            lanes = lanes & (vv != F(0.0f));
            if (!any(lanes)) continue;
            const F distance = sqrt(vv);
            const V toLight = v * (F(1.0f) / distance);
            // Shadow test
            census.shadow += countOf(lanes);
            const M lit =
                andNot(lanes, shadowedEmbree(embree, point, toLight, distance, lanes));
            if (!any(lit)) continue;
            const ColorLanes<kLanes> intensity{F(s.lightRed[j]), F(s.lightGreen[j]),
                                               F(s.lightBlue[j])};

            // Lambert
            const F lambert = dot(normal, toLight);
            // Float products depend on their grouping, so lambert and weight are multiplied first,
            // as addLight does in the single-ray code; regrouping could change the last bits.
            const F lambertWeight = lambert * weight;
            result.red = select(lit, result.red + intensity.red * lambertWeight * diffuse.red,
                                result.red);
            result.green =
                select(lit, result.green + intensity.green * lambertWeight * diffuse.green,
                       result.green);
            result.blue = select(
                lit, result.blue + intensity.blue * lambertWeight * diffuse.blue, result.blue);

            // Blinn-Phong
            const V half = toLight - dir;
            const F hh = dot(half, half);
            // hh is 0 when the light lies straight along the ray's direction. There is no half
            // vector then, so such a lane keeps its Lambert part and gets no highlight.
            const M shiny = andNot(lit, hh == F(0.0f));
            if (!any(shiny)) continue;
            // Equals dot(normal, half) up to rounding, built from two products already at hand.
            // With the ray meeting the surface head-on and the light straight behind its start,
            // lambert is 1 and normalDotDir is -1, so cosine is 2, hh is 4 and blinn is 2 * 1/2 =
            // 1.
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

        // Mirror the ray
        weight = weight * reflection;
        // The mirrored ray starts on the surface it leaves; the kMinHitDistance limit in the
        // sphere callbacks keeps a root near 0 from counting as a new hit on the same sphere.
        start = point;
        dir = mirror(dir, normal);
        // Weight is the product of the reflections so far: two surfaces of 0.5 leave 0.25. A lane
        // at 0 can add no more light and is dropped before another ray is counted for it.
        active = andNot(active, weight <= F(0.0f));
        if (!any(active)) return result;
    }
    if (!hybrid) return result;

    // Each lane's mirror levels alone, from level 1.
    alignas(32) float sx[kLanes], sy[kLanes], sz[kLanes], dx[kLanes], dy[kLanes], dz[kLanes];
    alignas(32) float w[kLanes], red[kLanes], green[kLanes], blue[kLanes];
    start.x.store(sx), start.y.store(sy), start.z.store(sz);
    dir.x.store(dx), dir.y.store(dy), dir.z.store(dz);
    weight.store(w);
    result.red.store(red), result.green.store(green), result.blue.store(blue);
    // Visits the set bits from the lowest up, clearing one each time: 0b10010 gives lane 1, then
    // lane 4. The loop condition keeps 0 away from __builtin_ctz, whose result is undefined there.
    for (int bits = laneBits(active); bits != 0; bits &= bits - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(bits));
        EmbreeTrace trace;
        trace.ray.start.x = sx[i], trace.ray.start.y = sy[i], trace.ray.start.z = sz[i];
        trace.ray.dir.x = dx[i], trace.ray.dir.y = dy[i], trace.ray.dir.z = dz[i];
        trace.weight = w[i];
        trace.level = 1;
        // The running sum goes in and is added to in place. Tracing from zero and adding the total
        // afterwards would change the order of the float additions and so could change the
        // rounding.
        trace.result.red = red[i], trace.result.green = green[i], trace.result.blue = blue[i];
        traceEmbreeSingle(embree, trace, census);
        red[i] = trace.result.red, green[i] = trace.result.green, blue[i] = trace.result.blue;
    }
    return {F::load(red), F::load(green), F::load(blue)};
}

}  // namespace

namespace ORBSHADE_ISA {

void renderRowEmbreePackets(const EmbreeScene& embree, const SceneView& view, Pixel* row,
                            int y, int width, bool hybrid, RayCensus& census) {
    alignas(32) float laneOffsets[kLanes];
    for (int i = 0; i < kLanes; ++i) laneOffsets[i] = static_cast<float>(i);
    const F offsets = F::load(laneOffsets);
    const float rowTop = static_cast<float>(y);
    const float sampleRows[2] = {rowTop, rowTop + kSampleStep};
    const V primary{F(kPrimaryDirection.x), F(kPrimaryDirection.y), F(kPrimaryDirection.z)};
    for (int x0 = 0; x0 < width; x0 += kLanes) {
        const int lanes = width - x0 < kLanes ? width - x0 : kLanes;
        // The last block may be partial: with width 10, x0 = 8 leaves 2 lanes and the mask 0b11.
        const M active = laneMask<kLanes>((1 << lanes) - 1);
        const F columnLeft = F(static_cast<float>(x0)) + offsets;
        // Sample k = 2 j + i of each pixel: row j, column i, in the literal order.
        F red[4], green[4], blue[4];
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const F columns = i == 0 ? columnLeft : columnLeft + F(kSampleStep);
                const ColorLanes<kLanes> c = traceEmbreeLanes(
                    embree, view, {columns, F(sampleRows[j]), F(kCameraPlaneZ)}, primary,
                    active, hybrid, census);
                red[2 * j + i] = c.red, green[2 * j + i] = c.green, blue[2 * j + i] = c.blue;
            }
        uint32_t redBytes[kLanes], greenBytes[kLanes], blueBytes[kLanes];
        channelBytes(red, *view.srgb, lanes, redBytes);
        channelBytes(green, *view.srgb, lanes, greenBytes);
        channelBytes(blue, *view.srgb, lanes, blueBytes);
        // Stops at `lanes`, so a partial block does not write past the row's end. Red 255, green
        // 128 and blue 0 pack to 0xFF8000.
        for (int i = 0; i < lanes; ++i)
            row[x0 + i] = redBytes[i] << 16 | greenBytes[i] << 8 | blueBytes[i];
    }
}

}  // namespace ORBSHADE_ISA
