/*
 * Prints how the color of one pixel comes about, from its sample rays down to the final bytes.
 * explainPixel hands samplePixelLiteral a StepPrinter, which reports the steps within a trace, and
 * two callbacks that print a heading with the ray and the resulting color. StepPrinter keeps a
 * little state between its calls, because some lines need facts that an earlier step supplied. The
 * values printed at the end derive from the sum that the sampling returns.
 */
#include "tools/pixel_explanation.h"

#include "render/literal_row.h"
#include "render/tracer.h"

namespace {

// Nine significant digits read back as the same float.
#define FLOAT "%.9g"
// Adjacent string literals join into one format, so each TRIPLE takes three arguments, and a FLOAT
// one.
#define TRIPLE "(" FLOAT ", " FLOAT ", " FLOAT ")"

// Prints each step of a trace as it happens, indented by level of detail, with
// the names the scene file gives: Sphere3, Plane0, Light1, Material2.
class StepPrinter : public TraceObserver {
public:
    StepPrinter(std::FILE* out, const Scene& scene) : out_(out), scene_(scene) {}

    void levelBegins(int level, const Ray& ray, float weight) {
        level_ = level;
        std::fprintf(out_,
                     "  level %d: ray from " TRIPLE " along " TRIPLE ", weight " FLOAT "\n",
                     level, ray.start.x, ray.start.y, ray.start.z, ray.dir.x, ray.dir.y,
                     ray.dir.z, weight);
    }

    void nearestHit(const RayHit& hit) {
        // Kept for surface(), which is not told what was hit; nearestHit() must therefore come
        // first for each level.
        hit_ = hit;
        if (hit.kind == HitKind::None) {
            std::fprintf(out_, "    hit nothing: the trace ends\n");
            return;
        }
        std::fprintf(out_, "    hit %s%d at distance " FLOAT "\n",
                     hit.kind == HitKind::Sphere ? "Sphere" : "Plane", hit.index,
                     hit.distance);
    }

    void surface(Vec3 point, Vec3 normal, const Material& m) {
        std::fprintf(out_, "      point " TRIPLE "\n", point.x, point.y, point.z);
        // A zero normal gives no direction to shade with, so the material is not printed and
        // power_ keeps its former value.
        if (squaredLength(normal) == 0.0f) {
            std::fprintf(out_,
                         "      normal (0, 0, 0): the trace ends, adding nothing here\n");
            return;
        }
        std::fprintf(out_, "      normal " TRIPLE "\n", normal.x, normal.y, normal.z);
        // hit_.index counts within the spheres or within the planes, so the kind decides which
        // list to read. The lookup serves the printed number; the material's values come from m.
        const int materialId = hit_.kind == HitKind::Sphere
                                   ? scene_.spheres[hit_.index].materialId
                                   : scene_.planes[hit_.index].materialId;
        // specular() prints this as the exponent but does not receive it, so it is stored here.
        power_ = m.power;
        std::fprintf(out_,
                     "      Material%d: diffuse " TRIPLE ", specular " TRIPLE ", power " FLOAT
                     ", reflection " FLOAT "\n",
                     materialId, m.diffuse.red, m.diffuse.green, m.diffuse.blue,
                     m.specular.red, m.specular.green, m.specular.blue, m.power, m.reflection);
    }

    void lightBehind(int light) {
        std::fprintf(out_, "    Light%d: behind the surface, skipped\n", light);
    }

    void lightAtPoint(int light) {
        std::fprintf(out_, "    Light%d: at the hit point, skipped\n", light);
    }

    void shadowRay(int light, Vec3 toLight, float distance, int blocker) {
        std::fprintf(out_, "    Light%d: in front, distance " FLOAT ", direction " TRIPLE,
                     light, distance, toLight.x, toLight.y, toLight.z);
        // A negative blocker means that no sphere stands in the way; 0 is a real one, Sphere0.
        if (blocker >= 0)
            std::fprintf(out_, ": shadowed by Sphere%d\n", blocker);
        else
            std::fprintf(out_, ": not shadowed\n");
    }

    void diffuse(int, float lambert, Color added) {
        std::fprintf(out_, "      Lambert " FLOAT " adds " TRIPLE "\n", lambert, added.red,
                     added.green, added.blue);
    }

    void specular(int, float blinn, float blinnPower, Color added) {
        std::fprintf(out_,
                     "      Blinn-Phong " FLOAT " ^ " FLOAT " = " FLOAT " adds " TRIPLE "\n",
                     blinn, power_, blinnPower, added.red, added.green, added.blue);
    }

    void halfVectorZero(int) {
        std::fprintf(out_, "      Blinn-Phong: none, the half vector is zero\n");
    }

    void reflected(float weight, const Ray&) {
        std::fprintf(out_, "    reflection weight " FLOAT, weight);
        // The weight is tested before the level, so a ray without weight on the last level is
        // reported as ended by its weight. The last level is the one with level_ + 1 equal to the
        // limit: with a limit of 4, that would be level 3.
        if (weight <= 0.0f)
            std::fprintf(out_, ": the trace ends\n");
        else if (level_ + 1 == kMaxTraceLevels)
            std::fprintf(out_, ": the trace ends after %d levels\n", kMaxTraceLevels);
        else
            std::fprintf(out_, ": the ray is mirrored\n");
    }

private:
    std::FILE* out_;
    const Scene& scene_;
    int level_ = 0;
    // Set by nearestHit(), read by surface().
    RayHit hit_;
    float power_ = 0.0f;  // of the surface's material
};

}  // namespace

Pixel explainPixel(std::FILE* out, const Scene& scene, int x, int y) {
    std::fprintf(out, "pixel %d,%d of %dx%d\n", x, y, scene.width, scene.height);
    StepPrinter printer(out, scene);
    // Raised before it is printed, so the samples are numbered from 1.
    int sample = 0;
    const ExposureSum sum = samplePixelLiteral(
        scene, x, y, printer,
        [&](const Ray& ray) {
            std::fprintf(out, "sample %d at (" FLOAT ", " FLOAT ")\n", ++sample, ray.start.x,
                         ray.start.y);
        },
        [&](Color c) {
            // The exposed values are worked out again here for display; the sum does not take them
            // from this callback.
            std::fprintf(out, "  color " TRIPLE ", exposed " TRIPLE "\n", c.red, c.green,
                         c.blue, exposeSample(c.red), exposeSample(c.green),
                         exposeSample(c.blue));
        });
    // The returned pixel comes from pack() and not from the sRGB values printed below, which are
    // shown to explain it.
    const Pixel pixel = sum.pack();
    std::fprintf(out, "exposure sums " TRIPLE "\n", sum.red, sum.green, sum.blue);
    std::fprintf(out, "sRGB " TRIPLE "\n", encodeSrgb(sum.red), encodeSrgb(sum.green),
                 encodeSrgb(sum.blue));
    // The shifts take red, green and blue from the pixel: 0x00FF8000 prints as 255 128 0
    // (#FF8000). The width of six keeps leading zeros, so pure blue reads #0000FF.
    std::fprintf(out, "bytes %u %u %u (#%06X)\n", (pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu,
                 pixel & 0xFFu, pixel);
    return pixel;
}
