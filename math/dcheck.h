#pragma once

// ORBSHADE_DCHECK(condition) states an invariant at the point where it must hold,
// so that a broken one stops at its cause and not as a wrong byte far away.
// Builds configured with ORBSHADE_DCHECKS (debug and sanitizer builds) trap on
// the first broken invariant; __builtin_trap calls no library function, so the
// kernels compiled once per instruction set may use it as well (see
// docs/fast-path.md). Other builds compile the check to nothing: the condition
// is type-checked but never evaluated.
#if defined(ORBSHADE_DCHECKS)
#define ORBSHADE_DCHECK(condition) ((condition) ? (void)0 : __builtin_trap())
#else
#define ORBSHADE_DCHECK(condition) ((void)sizeof((condition) ? 1 : 0))
#endif
