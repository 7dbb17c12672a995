/*
 * Provides the explicit instantiation that tracer.h's extern template declaration needs to link.
 */
#include "render/tracer.h"

template Color traceRay<TraceObserver>(Ray ray, const Scene& scene, TraceObserver& observer);
