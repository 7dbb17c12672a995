#pragma once

#include <cmath>

// Points, directions and linear colors of the renderer. All arithmetic is single
// precision and is written out operand by operand, because the order of the
// operations decides the last bit of every pixel.

struct Vec3 {
    float x = 0.0f;  // across the image, grows with the pixel column
    float y = 0.0f;  // down the image, grows with the pixel row
    float z = 0.0f;  // depth, grows away from the viewer
};

struct Color {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

struct Ray {
    Vec3 start;
    Vec3 dir;  // unit length
};

inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float squaredLength(Vec3 a) { return dot(a, a); }

// The caller tests a . a against 0 first: a zero vector is never normalised.
inline Vec3 normalize(Vec3 a) {
    const float r = 1.0f / std::sqrt(dot(a, a));
    return a * r;
}

// Mirror of direction d about the unit normal n.
inline Vec3 mirror(Vec3 d, Vec3 n) { return d - n * (2.0f * dot(n, d)); }

inline Color operator*(Color a, Color b) {
    return {a.red * b.red, a.green * b.green, a.blue * b.blue};
}
inline Color operator*(Color a, float s) { return {a.red * s, a.green * s, a.blue * s}; }
inline Color operator+(Color a, Color b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue};
}
inline Color& operator+=(Color& a, Color b) { return a = a + b; }
