#pragma once

#include "render/scene.h"

// Hit distances along every ray lie strictly between these bounds.
constexpr float kMinHitDistance = 0.1f;
constexpr float kMaxHitDistance = 2000.0f;
// The first hit and at most nine reflections.
constexpr int kMaxTraceLevels = 10;

// The color seen along the ray: the light gathered on every level of mirror
// reflection, each weighted by the reflection factors met before it. Reentrant;
// reads the scene only, allocates nothing.
Color traceRay(Ray ray, const Scene& scene);
