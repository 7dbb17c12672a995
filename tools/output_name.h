#pragma once

#include <string>

enum class ImageFormat { Ppm, Png };

// What -o names: one image, or with a frame number in it (printf style: %d,
// %04d and the like, %% for a percent sign) one image per frame; "-" is PPM on
// standard output. The format comes from the extension: .png or .ppm (any
// case), and PPM for a name without one (such as /dev/null).
struct OutputName {
    std::string text;
    ImageFormat format = ImageFormat::Ppm;
    bool toStandardOutput = false;
    bool perFrame = false;

    // The file name of frame `number` (1 for the first); the name itself when
    // it holds no frame number.
    std::string forFrame(int number) const;
};

// False with the reason in `error` for a name that cannot be used: an unknown
// extension, a second frame number or another conversion than %d.
bool parseOutputName(const std::string& text, OutputName& name, std::string& error);
