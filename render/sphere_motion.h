#pragma once

#include "render/scene.h"

// The animation step of one frame: a scene of exactly three spheres moves sphere
// 0 right, sphere 1 up and to the left and sphere 2 down, by 2 pixels each.
// Any other number of spheres stays put.
void moveSpheres(Scene& scene);
