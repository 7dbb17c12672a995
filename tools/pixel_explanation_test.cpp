/*
 * Checks the text and the pixel that explainPixel gives for small scenes. A test builds a scene
 * and hands it to explain, which captures the printed text and the returned pixel together. The
 * text is held against fixed expected lines, and the pixel against renderedPixel, which gets it
 * from renderRowLiteral. An explanation that drifts from the literal renderer therefore fails even
 * if its wording is unchanged.
 */
#include "tools/pixel_explanation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/literal_row.h"
#include "render/test_scenes.h"

using testScenes::matte;
using testScenes::whiteLight;

namespace {

struct Explanation {
    std::string text;
    Pixel pixel;
};

Explanation explain(const Scene& scene, int x, int y) {
    // std::tmpfile opens one binary stream for both writing and reading and deletes the file on
    // close. The rewind is required between the last write and the first read.
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    Explanation result;
    result.pixel = explainPixel(out, scene, x, y);
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) result.text.append(buffer, n);
    std::fclose(out);
    return result;
}

// The text from the line that begins with `from` up to the one that begins with
// `to`, that line left out.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    // The leading newline ties the match to the start of a line, and end + 1 keeps that newline,
    // which closes the last line returned. If no such line follows, the rest of the text is
    // returned.
    const size_t end = text.find("\n" + to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

Pixel renderedPixel(const Scene& scene, int x, int y) {
    // The whole row is rendered and one entry picked, so x must lie within the scene's width.
    std::vector<Pixel> row(scene.width);
    renderRowLiteral(scene, row.data(), y, scene.width);
    return row[x];
}

}  // namespace

TEST(PixelExplanation, SaysEveryStepOfASample) {
    // The camera's first ray starts inside Sphere1 and meets its far side, where
    // the normal runs along the ray: Light0 straight ahead leaves no half vector,
    // Light1 lies behind the surface, and Sphere0 shadows Light2.
    Scene scene;
    scene.width = 2;
    scene.height = 2;
    Material inside = matte(0.5f);
    inside.specular = {0.25f, 0.25f, 0.25f};
    inside.power = 2.0f;
    scene.materials = {matte(1.0f), inside};
    // Seen from the hit at z = -980, Light0 at -500 is 480 away and Light2 at 100 is 1080 away,
    // with Sphere0 spanning -10 to 10 on the way.
    scene.spheres = {{{0, 0, 0}, 10, 0}, {{0, 0, -1000}, 20, 1}};
    scene.lights = {whiteLight({0, 0, -500}), whiteLight({0, 0, -2000}),
                    whiteLight({0, 0, 100})};

    const Explanation e = explain(scene, 0, 0);
    // The exposed value 0.0983673334 is a quarter of 1 - e^-0.5, which is 0.39347.
    EXPECT_EQ(
        between(e.text, "pixel", "sample 2"),
        "pixel 0,0 of 2x2\n"
        "sample 1 at (0, 0)\n"
        "  level 0: ray from (0, 0, -1000) along (0, 0, 1), weight 1\n"
        "    hit Sphere1 at distance 20\n"
        "      point (0, 0, -980)\n"
        "      normal (0, 0, 1)\n"
        "      Material1: diffuse (0.5, 0.5, 0.5), specular (0.25, 0.25, 0.25), power 2, "
        "reflection 0\n"
        "    Light0: in front, distance 480, direction (0, 0, 1): not shadowed\n"
        "      Lambert 1 adds (0.5, 0.5, 0.5)\n"
        "      Blinn-Phong: none, the half vector is zero\n"
        "    Light1: behind the surface, skipped\n"
        "    Light2: in front, distance 1080, direction (0, 0, 1): shadowed by Sphere0\n"
        "    reflection weight 0: the trace ends\n"
        "  color (0.5, 0.5, 0.5), exposed (0.0983673334, 0.0983673334, 0.0983673334)\n");
    EXPECT_EQ(e.pixel, renderedPixel(scene, 0, 0));
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "bytes %u %u %u (#%06X)\n", (e.pixel >> 16) & 0xFFu,
                  (e.pixel >> 8) & 0xFFu, e.pixel & 0xFFu, e.pixel);
    // The substring runs to the end of the text, so nothing may follow the bytes line.
    EXPECT_EQ(e.text.substr(e.text.rfind("bytes")), bytes);
}

TEST(PixelExplanation, SaysWhereATraceEnds) {
    struct Case {
        const char* name;
        Scene scene;
        const char* says;
    };
    // A sphere of size 0 met at its center has no normal.
    Scene point;
    point.materials = {matte(1.0f)};
    point.spheres = {{{0, 0, 0}, 0, 0}};
    point.lights = {whiteLight({0, 0, -100})};
    // Two facing mirrors: ten levels.
    Scene mirrors;
    // The ray shuttles between z = 64 and z = -1500, so odd levels start at 64 and travel 1564 to
    // Plane0. Reflection 1 keeps the weight at 1, and ten levels adding 0.125 make 1.25.
    mirrors.materials = {matte(0.125f, 1.0f)};
    mirrors.planes = {{{0, 0, 1}, {0, 0, -1500}, 0}, {{0, 0, -1}, {0, 0, 64}, 0}};
    mirrors.lights = {whiteLight({0, 0, 32})};
    Scene empty;
    for (const Case& c : {
             Case{"no normal", point,
                  "    hit Sphere0 at distance 1000\n"
                  "      point (0, 0, 0)\n"
                  "      normal (0, 0, 0): the trace ends, adding nothing here\n"
                  "  color (0, 0, 0)"},
             Case{"ten levels", mirrors,
                  "  level 9: ray from (0, 0, 64) along (0, 0, -1), weight 1\n"
                  "    hit Plane0 at distance 1564\n"},
             Case{"ten levels end", mirrors,
                  "    reflection weight 1: the trace ends after 10 levels\n"
                  "  color (1.25, 1.25, 1.25)"},
             Case{"nothing hit", empty,
                  "  level 0: ray from (0, 0, -1000) along (0, 0, 1), weight 1\n"
                  "    hit nothing: the trace ends\n"
                  "  color (0, 0, 0), exposed (0, 0, 0)\n"},
         }) {
        // The case is const, so its scene is copied before the size is set.
        Scene scene = c.scene;
        scene.width = 1;
        scene.height = 1;
        const Explanation e = explain(scene, 0, 0);
        EXPECT_NE(e.text.find(c.says), std::string::npos) << c.name << ":\n" << e.text;
        EXPECT_EQ(e.pixel, renderedPixel(scene, 0, 0)) << c.name;
    }
}
