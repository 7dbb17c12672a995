#pragma once

// Integer powers that square and multiply gets wrong by one ulp when its error
// is taken to be independent of the exponent (2^-47): bases near 1 and
// exponents from 391 to 1016, where the error made before each squaring has
// doubled nine or ten times.
struct WorstPower {
    float x, y, expected;
};
inline constexpr WorstPower kWorstIntegerPowers[] = {
    {0x1.fe7bf4p-1f, 758.0f, 0x1.b0d2f2p-4f},    {0x1.bec0e2p-1f, -391.0f, 0x1.dc6356p+76f},
    {0x1.d7b83ap-1f, 397.0f, 0x1.0c8998p-47f},   {0x1.bf46a2p-1f, -479.0f, 0x1.509588p+93f},
    {0x1.f134f6p-1f, 497.0f, 0x1.f84abep-22f},   {0x1.ecfbd6p-1f, 597.0f, 0x1.522864p-33f},
    {0x1.c5d782p-1f, -628.0f, 0x1.2f0482p+109f}, {0x1.e141e2p-1f, -695.0f, 0x1.1018ecp+62f},
    {0x1.dec3acp-1f, 704.0f, 0x1.c80a44p-69f},   {0x1.dc3db6p-1f, -785.0f, 0x1.fe1c5ap+81f},
    {0x1.de1e26p-1f, 830.0f, 0x1.0292ecp-82f},   {0x1.e53606p-1f, 866.0f, 0x1.cfedp-68f},
    {0x1.de405cp-1f, -899.0f, 0x1.5afecp+88f},   {0x1.e29bfep-1f, 906.0f, 0x1.a85962p-78f},
    {0x1.e0c672p-1f, 938.0f, 0x1.cc7f1cp-86f},   {0x1.def034p-1f, -942.0f, 0x1.a5350ep+90f},
    {0x1.e43076p-1f, -1010.0f, 0x1.4cc27cp+81f}, {0x1.df2e1p-1f, 1016.0f, 0x1.dbe188p-98f},
};
