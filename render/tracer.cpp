#include "render/tracer.h"

Color traceRay(Ray ray, const Scene& scene) {
    TraceObserver nobody;
    return traceRay(ray, scene, nobody);
}
