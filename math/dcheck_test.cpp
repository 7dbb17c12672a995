// ORBSHADE_DCHECK as this build configures it: with ORBSHADE_DCHECKS a broken
// invariant traps (SIGILL, from the ud2 of x86-64) and a held one is evaluated
// once and passes; without it the condition is never evaluated.

#include "math/dcheck.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A condition with a side effect: counts its evaluations.
bool counted(int& evaluations, bool value) {
    ++evaluations;
    return value;
}

}  // namespace

#if defined(ORBSHADE_DCHECKS)

TEST(DcheckDeathTest, BrokenInvariantTraps) {
    int evaluations = 0;
    EXPECT_EXIT(ORBSHADE_DCHECK(counted(evaluations, false)), testing::KilledBySignal(SIGILL),
                "");
}

TEST(Dcheck, HeldInvariantIsEvaluatedOnceAndPasses) {
    int evaluations = 0;
    ORBSHADE_DCHECK(counted(evaluations, true));
    EXPECT_EQ(evaluations, 1);
}

#else

TEST(Dcheck, ConditionIsNotEvaluated) {
    int evaluations = 0;
    ORBSHADE_DCHECK(counted(evaluations, false));
    EXPECT_EQ(evaluations, 0);
}

#endif
