#pragma once

#include "bench/embree_scene.h"
#include "render/ray_census.h"
#include "render/tone_map.h"
#include "render/vec3.h"

// traceRay's steps one ray at a time, with the sphere queries handed to Embree
// (rtcIntersect1, rtcOccluded1) and the planes tested beside it in order.

// One sample's trace between levels: the ray of level `level`, the weight that
// its light takes, and the light gathered so far.
struct EmbreeTrace {
    Ray ray;
    float weight = 1.0f;
    int level = 0;
    Color result;
};

// Traces from trace.level to the end of the trace, counting each level's ray
// (primary at level 0, mirror after) and each shadow ray.
void traceEmbreeSingle(const EmbreeScene& embree, EmbreeTrace& trace, RayCensus& census);

// Row y of embree.scene(), each sample traced alone in the literal sample order.
void renderRowEmbreeSingle(const EmbreeScene& embree, Pixel* row, int y, int width,
                           RayCensus& census);
