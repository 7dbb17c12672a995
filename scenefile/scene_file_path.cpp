/*
 * Turns a name from the command line into a scene file's path by asking the disk whether it is a
 * folder.
 */
#include "scenefile/scene_file_path.h"

#include <filesystem>
#include <system_error>

#include "scenefile/scene_loader.h"

std::string sceneFileOf(const std::string& name) {
    std::error_code error;
    // With the error code, a failed query does not throw and the name comes back unchanged; back()
    // below needs a name that is not empty.
    if (name.empty() || !std::filesystem::is_directory(name, error)) return name;
    const char last = name.back();
#ifdef _WIN32
    // Joined as the name is written: C:\scenes\x\scene.txt, or scenes/x/scene.txt.
    const char separator = name.find('\\') != std::string::npos ? '\\' : '/';
    const bool endsInSeparator = last == '/' || last == '\\';
#else
    const char separator = '/';
    const bool endsInSeparator = last == '/';
#endif
    return endsInSeparator ? name + kDefaultSceneFile : name + separator + kDefaultSceneFile;
}
