#pragma once

#include <cmath>
#include <random>

#include "render/scene.h"

// A seeded scene of `count` spheres scattered in front of a lit back wall over
// a 640 x 480 view, a third of them mirrors: the benchmark's sphere-count series.
inline Scene randomSpheresScene(int count, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Scene scene;
    scene.width = 640;
    scene.height = 480;
    for (int i = 0; i < 4; ++i) {
        Material m;
        m.diffuse = {0.2f + 0.7f * unit(rng), 0.2f + 0.7f * unit(rng),
                     0.2f + 0.7f * unit(rng)};
        m.specular = {0.8f, 0.8f, 0.8f};
        m.power = 40.0f;
        m.reflection = i == 3 ? 0.8f : 0.2f;
        scene.materials.push_back(m);
    }
    Material wall;
    wall.diffuse = {0.5f, 0.5f, 0.5f};
    wall.reflection = 0.1f;
    scene.materials.push_back(wall);
    // Sizes shrink as the count grows, so that the spheres cover about the same
    // share of the view.
    const float size = 120.0f / std::sqrt(static_cast<float>(count) + 4.0f);
    for (int i = 0; i < count; ++i) {
        Sphere s;
        s.center = {640.0f * unit(rng), 480.0f * unit(rng), -100.0f + 300.0f * unit(rng)};
        s.size = size * (0.5f + unit(rng));
        s.materialId = i % 4;
        scene.spheres.push_back(s);
    }
    scene.planes = {{{0, 0, -1}, {0, 0, 400}, 4}};
    scene.lights = {{{-300, -300, -1200}, {1.2f, 1.1f, 1.0f}},
                    {{1200, 200, -600}, {0.4f, 0.5f, 0.8f}}};
    return scene;
}
