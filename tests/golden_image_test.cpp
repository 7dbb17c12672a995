// The default scene, loaded from its file and rendered at 640 x 480, must equal
// the committed image byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/frame_renderer.h"
#include "image/image_writer.h"
#include "scenefile/scene_loader.h"

namespace {

// The folder macro has to be a string literal, since it is joined to the path at compile time.
const std::string kGolden = ORBSHADE_SOURCE_DIR "/tests/golden/default_640x480.ppm";
// In the build folder: the source tree may be read-only, and each build has its own.
const std::string kActual = ORBSHADE_BINARY_DIR "/default_640x480.actual.ppm";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(GoldenImage, DefaultSceneAt640x480) {
    Scene scene;
    ASSERT_TRUE(loadScene(scene, ORBSHADE_SOURCE_DIR "/scenes/default/scene.txt"));
    // The header and the pixel arithmetic below have this size written in.
    ASSERT_EQ(scene.width, 640);
    ASSERT_EQ(scene.height, 480);
    std::vector<Pixel> pixels(size_t(scene.width) * scene.height);
    renderFrame(scene, pixels.data());

    std::FILE* file = std::fopen(kActual.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writePpm(file, pixels.data(), scene.width, scene.height));
    std::fclose(file);

    const std::string expected = readFile(kGolden);
    const std::string actual = readFile(kActual);
    // Tested before the sizes, so that an absent golden file is named as such.
    ASSERT_FALSE(expected.empty()) << "missing " << kGolden;
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = header.size(); i < actual.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        // Three bytes make a pixel. With the 15-byte header, offset 1940 is sample 1925, so pixel
        // 641, which is (1, 1), channel 2.
        const size_t pixel = (i - header.size()) / 3;
        FAIL() << "first difference at pixel (" << pixel % 640 << ", " << pixel / 640
               << "), channel " << (i - header.size()) % 3 << ": expected "
               << int(static_cast<unsigned char>(expected[i])) << ", got "
               << int(static_cast<unsigned char>(actual[i])) << "; the actual image is "
               << kActual;
    }
    // Reached only when no assertion failed: a failure returns earlier and leaves the actual image
    // on disk to look at.
    std::remove(kActual.c_str());
}
