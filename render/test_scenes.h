#pragma once

#include <algorithm>
#include <cmath>
#include <random>

#include "render/literal_row.h"
#include "render/scene.h"

// Small scenes built in code for the renderer's tests.
namespace testScenes {

inline Material matte(float diffuse, float reflection = 0.0f) {
    Material m;
    m.diffuse = {diffuse, diffuse, diffuse};
    m.reflection = reflection;
    return m;
}

inline Material shiny(float diffuse, float reflection, float power) {
    Material m = matte(diffuse, reflection);
    m.specular = {0.7f, 0.5f, 0.3f};
    m.power = power;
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

// How far from a ray's line to put the center of a sphere of `radius` that lies
// `distance` along the ray, so that the ray passes its edge within the band
// where the rounding of the literal test decides: that test accepts up to about
// sqrt(r^2 + u q^2) from the center. `spread` in [0, 1) runs from inside the
// band to beyond it.
inline float grazingOffset(float radius, float distance, float spread) {
    const float band = 0x1p-24f * distance * distance;
    return std::sqrt(std::max(0.0f, radius * radius + band * (4.0f * spread - 1.0f)));
}

// Spheres that sample rays pass at their edge, within the band where the
// rounding of the literal test decides (about sqrt(u) times the distance from
// the ray's start), so that a box padded too little would drop a sphere the
// literal test accepts. Primary rays graze some spheres; a tilted mirror sends
// reflected rays, whose directions are not exact, past the others.
inline Scene grazingScene(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Scene s;
    s.width = 24;
    s.height = 16;
    s.materials = {shiny(0.6f, 0.0f, 15.0f), shiny(0.4f, 1.0f, 30.0f),
                   shiny(0.2f, 1.0f, 20.0f)};
    const Plane mirror{{0.05f, 0.3f, -1.0f}, {0, 0, 950}, 2};
    s.planes = {mirror};
    for (int i = 0; i < 24; ++i) {
        const float radius = 0.005f + static_cast<float>(rng() % 40) * 0.005f;
        const float sx = static_cast<float>(rng() % 24) + (rng() % 2 ? 0.5f : 0.0f);
        const float sy = static_cast<float>(rng() % 16) + (rng() % 2 ? 0.5f : 0.0f);
        const Vec3 start{sx, sy, kCameraPlaneZ};
        const Vec3 dir = kPrimaryDirection;
        Vec3 along, across;  // a point on the ray and a unit vector across it
        float distance;
        if (i % 2 == 0) {
            distance = 800.0f + 1100.0f * unit(rng);
            along = start + dir * distance;
            across = {1, 0, 0};
        } else {
            // Where the primary ray meets the mirror, and on along the bounce.
            const float t =
                dot(mirror.normal, mirror.center - start) / dot(mirror.normal, dir);
            const Vec3 hit = start + dir * t;
            const Vec3 n = normalize(-mirror.normal);
            const Vec3 bounce = dir - n * (2.0f * dot(n, dir));
            distance = 300.0f + 1600.0f * unit(rng);
            along = hit + bounce * distance;
            across = normalize(Vec3{bounce.z, 0, -bounce.x});
        }
        const float offset = grazingOffset(radius, distance, unit(rng));
        s.spheres.push_back({along + across * offset, radius, static_cast<int>(rng() % 2)});
    }
    s.lights = {whiteLight({12, 8, -300}), whiteLight({-100, 50, 100})};
    return s;
}

}  // namespace testScenes
