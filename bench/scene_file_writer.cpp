/*
 * Turns a scene into scene-file text and writes that text to disk. The text is built whole in
 * memory: comment lines first, then the Scene block with the counts, then one numbered block per
 * material, sphere, light and plane. Counts and blocks come from the same vectors, so they agree.
 * Each float goes through number(), which keeps the text short without changing the value where
 * nine digits can avoid it.
 */
#include "bench/scene_file_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The shortest %.Ng up to nine digits that reads back as the same float and
// needs no exponent: "0.5" rather than "0.500000000", "10" rather than "1e+01".
std::string number(float value) {
    char text[48];
    // For 10, one digit gives "1e+01", which reads back right but is refused for its exponent; two
    // digits give "10". For 0.015625 (1/64) the loop runs to five digits, as leading zeros do not
    // count.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value && !std::strchr(text, 'e')) return text;
    }
    // Reached by values that %g writes with an exponent at every precision tried, such as 1e10,
    // and by NaN, which never equals itself.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string vector(Vec3 v) { return number(v.x) + ", " + number(v.y) + ", " + number(v.z); }
std::string color(Color c) {
    return number(c.red) + ", " + number(c.green) + ", " + number(c.blue);
}

}  // namespace

std::string sceneFileText(const Scene& scene, const std::string& comment) {
    std::ostringstream out;
    std::istringstream lines(comment);
    // Every line gets its own slashes, since a bare second line would be read as scene text. An
    // empty comment writes nothing.
    for (std::string line; std::getline(lines, line);) out << "// " << line << "\n";
    out << "Scene { Version.Major = 1; Version.Minor = 1; Image.Width = " << scene.width
        << "; Image.Height = " << scene.height << ";\n"
        << "        NumberOfMaterials = " << scene.materials.size()
        << "; NumberOfSpheres = " << scene.spheres.size()
        << "; NumberOfLights = " << scene.lights.size()
        << "; NumberOfPlanes = " << scene.planes.size() << "; }\n";
    // The block numbers are vector indexes, the numbering that Material.Id in the sphere and plane
    // blocks refers to.
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const Material& m = scene.materials[i];
        out << "Material" << i << " { Diffuse = " << color(m.diffuse)
            << "; Reflection = " << number(m.reflection)
            << "; Specular = " << color(m.specular) << "; Power = " << number(m.power)
            << "; }\n";
    }
    for (size_t i = 0; i < scene.spheres.size(); ++i) {
        const Sphere& s = scene.spheres[i];
        out << "Sphere" << i << " { Center = " << vector(s.center)
            << "; Size = " << number(s.size) << "; Material.Id = " << s.materialId << "; }\n";
    }
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        const Light& l = scene.lights[i];
        out << "Light" << i << " { Position = " << vector(l.position)
            << "; Intensity = " << color(l.intensity) << "; }\n";
    }
    for (size_t i = 0; i < scene.planes.size(); ++i) {
        const Plane& p = scene.planes[i];
        out << "Plane" << i << " { Normal = " << vector(p.normal)
            << "; Center = " << vector(p.center) << "; Material.Id = " << p.materialId
            << "; }\n";
    }
    return out.str();
}

bool writeSceneFile(const std::string& path, const Scene& scene, const std::string& comment) {
    const std::string text = sceneFileText(scene, comment);
    // Binary mode keeps the line ends as they are on every platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too: buffered bytes may fail to reach the disk only here.
    return std::fclose(file) == 0 && written;
}
