/*
 * Checks an image name once and then expands it for each frame. parseOutputName settles the
 * format, standard output and whether a frame number occurs; forFrame later walks the same text
 * with the same rules. Both rely on frameNumberLength, so what the check accepts is what the
 * expansion understands.
 */
#include "tools/output_name.h"

#include <cctype>

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the last path element, with its dot; empty for none.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot at the start of the last element makes a hidden name, not an extension, and a dot
    // before the last slash belongs to a directory: ".png" and "a.b/c" both give an empty result.
    if (dot == std::string::npos || dot <= start) return "";
    return path.substr(dot);
}

// A frame number conversion at text[at] (just after the '%'): an optional 0
// flag, a width of at most two digits, then d. Returns its length, 0 if none.
size_t frameNumberLength(const std::string& text, size_t at) {
    // For "04d" the flag, one digit and the d give 3. "100d" gives 0, since a third digit stands
    // where the d must be; padding thus ends at 99 columns.
    size_t end = at;
    if (end < text.size() && text[end] == '0') ++end;
    const size_t digits = end;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
           end - digits < 2)
        ++end;
    return end < text.size() && text[end] == 'd' ? end + 1 - at : 0;
}

}  // namespace

std::string OutputName::forFrame(int number) const {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Needs a text that parseOutputName accepted: length is then at least 1, and length - 1
        // leaves out the d.
        const size_t length = frameNumberLength(text, i + 1);
        const std::string flagAndWidth = text.substr(i + 1, length - 1);
        const bool zeros = !flagAndWidth.empty() && flagAndWidth[0] == '0';
        const size_t width =
            flagAndWidth.empty() || flagAndWidth == "0" ? 0 : std::stoul(flagAndWidth);
        std::string digits = std::to_string(number);
        // Pads but does not shorten: with %04d, 7 becomes 0007 and 12345 stays whole.
        if (digits.size() < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
        result += digits;
        // Stops on the d; the loop's own increment steps past it.
        i += length;
    }
    return result;
}

bool parseOutputName(const std::string& text, OutputName& name, std::string& error) {
    name = OutputName{};
    name.text = text;
    if (text.empty()) {
        error = "the image name is empty";
        return false;
    }
    if (text == "-") {
        name.toStandardOutput = true;
        return true;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        const size_t length = frameNumberLength(text, i + 1);
        // perFrame also serves as the mark that one frame number has been seen, so a second one is
        // refused.
        if (length == 0 || name.perFrame) {
            error =
                "the image name may hold one frame number (such as %04d), and %% for a "
                "percent sign";
            return false;
        }
        name.perFrame = true;
        i += length;
    }
    const std::string extension = lowerCase(extensionOf(text));
    if (extension == ".png") {
        name.format = ImageFormat::Png;
    } else if (extension == ".ppm" || extension.empty()) {
        name.format = ImageFormat::Ppm;
    } else {
        error = "unknown image format \"" + extensionOf(text) +
                "\": the name must end in .png or .ppm (or be - for PPM on standard output)";
        return false;
    }
    return true;
}
