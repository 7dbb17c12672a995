#pragma once

#include "render/scene.h"

// Small scenes built in code for the renderer's tests.
namespace testScenes {

inline Material matte(float diffuse, float reflection = 0.0f) {
    Material m;
    m.diffuse = {diffuse, diffuse, diffuse};
    m.reflection = reflection;
    return m;
}

inline Light whiteLight(Vec3 position, float intensity = 1.0f) {
    return {position, {intensity, intensity, intensity}};
}

// Three spheres on a lit back wall, a mirror among them: every feature of the
// tracer shows somewhere in its 80 x 60 pixels.
inline Scene smallShowcase() {
    Scene scene;
    scene.width = 80;
    scene.height = 60;
    scene.materials = {matte(0.8f, 0.3f), matte(0.4f, 0.9f), matte(0.6f)};
    scene.materials[0].specular = {1.0f, 1.0f, 1.0f};
    scene.materials[0].power = 40.0f;
    scene.spheres = {{{25, 30, 0}, 15, 0}, {{55, 25, 10}, 12, 1}, {{45, 50, -20}, 8, 0}};
    scene.planes = {{{0, 0, -1}, {0, 0, 100}, 2}};
    scene.lights = {whiteLight({0, 0, -200}, 0.8f), whiteLight({80, 10, -50}, 0.6f)};
    return scene;
}

}  // namespace testScenes
