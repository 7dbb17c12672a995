#pragma once

// Every text that the window program shows or prints.
namespace shellText {
constexpr const char* kName = "Orbshade";  // window class, title and error caption
constexpr const char* kRegistrationFailed = "Program requires Windows NT!";
constexpr const char* kSceneFailed = "Failure when reading the Scene file";
constexpr const char* kMallocFailed = "malloc failed";
constexpr const char* kTimeFormat = "%d ms";
}  // namespace shellText
