/*
 * Moves centers in place by a fixed float step, so each call starts from the last one's rounded
 * result.
 */
#include "render/sphere_motion.h"

void moveSpheres(Scene& scene) {
    if (scene.spheres.size() != 3) return;
    constexpr float step = 2.0f;
    scene.spheres[0].center.x = scene.spheres[0].center.x + step;
    scene.spheres[1].center.x = scene.spheres[1].center.x - step;
    scene.spheres[1].center.y = scene.spheres[1].center.y - step;
    scene.spheres[2].center.y = scene.spheres[2].center.y + step;
}
