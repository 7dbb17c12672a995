#pragma once

#include "bench/embree_scene.h"
#include "render/packet/scene_view.h"
#include "render/ray_census.h"
#include "render/tone_map.h"

// The frame of frame/frame_renderer.h traced with Embree finding the spheres:
// the same 2 x 2 primary samples per pixel, the same shadow ray toward every light
// in front of a surface, the same mirror levels, shading and tone map, the planes
// tested beside Embree in order. Three ways of calling Embree:
//   Single   rtcIntersect1 / rtcOccluded1 for every ray, shaded one ray at a time
//            (bench/embree_single_rays.h)
//   Packet8  rtcIntersect8 / rtcOccluded8 on every level, 8 pixels to a packet,
//            shaded in Orbshade's lanes (bench/embree_packet_rows.h)
//   Hybrid   packets for the primary rays and their shadow rays, then each lane's
//            mirror levels one ray at a time
enum class EmbreeWay { Single, Packet8, Hybrid };
constexpr EmbreeWay kEmbreeWays[] = {EmbreeWay::Single, EmbreeWay::Packet8, EmbreeWay::Hybrid};

const char* embreeWayName(EmbreeWay way);  // embree-single, embree-packet8, embree-hybrid

// Renders embree.scene() (built) into `pixels` as renderFrame does, the rows split
// statically over `threads` OpenMP threads, and returns the rays it traced by kind
// (counted as the census counts them). `view`: the prepared form of the same
// scene (prepareScene), which the packet ways read; the packets run on AVX2 where
// the CPU has it, else on SSE2.
RayCensus renderFrameEmbree(const EmbreeScene& embree, const SceneView& view, Pixel* pixels,
                            EmbreeWay way, int threads);
