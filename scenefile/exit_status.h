#pragma once

// The exit statuses of both programs besides 0, beside the scene path that both
// read from their command lines.
constexpr int kExitFailure = 1;  // no scene loaded, no window made, no image written
constexpr int kExitUsage = 2;    // bad arguments, or nothing that can be rendered
