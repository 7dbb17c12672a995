#pragma once

#include <cstdint>
#include <vector>

#include "render/vec3.h"

// The in-memory scene that the tracer reads. Records are plain data; a record
// added by growing an array is zero in every field.

struct Material {
    Color diffuse;         // Lambert reflectance
    float reflection = 0;  // mirror factor; 0 or less ends the ray here
    Color specular;        // Blinn-Phong reflectance
    float power = 0;       // Blinn-Phong exponent
};

struct Sphere {
    Vec3 center;
    float size = 0;  // radius
    int32_t materialId = 0;
};

struct Light {
    Vec3 position;
    Color intensity;  // does not fall off with distance
};

struct Plane {
    Vec3 normal;  // as read; any non-zero length
    Vec3 center;  // any point on the plane
    int32_t materialId = 0;
};

// Every sphere's and plane's materialId indexes materials. Array order matters:
// equal hit distances go to the lower index, and spheres 0 to 2 are animated.
struct Scene {
    std::vector<Material> materials;
    std::vector<Sphere> spheres;
    std::vector<Light> lights;
    std::vector<Plane> planes;
    int32_t width = 0;  // render size in pixels; 0 or less renders nothing
    int32_t height = 0;
};
