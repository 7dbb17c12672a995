/*
 * Checks sceneFileOf against real folders and a real file under the temporary directory, since its
 * answer depends on what the disk holds.
 */
#include "scenefile/scene_file_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

TEST(SceneFilePath, AFolderStandsForItsSceneFile) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "scene_file_path_test";
    // Makes the parent too, and accepts folders that are already there.
    fs::create_directories(folder / "inner");
    fs::create_directories(folder / "back\\");  // a backslash is part of a name here
    const std::string base = folder.string();
    std::FILE* file = std::fopen((base + "/file.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    struct Case {
        std::string name, file;
    };
    // "back\" ends in no separator here, so it still gains a slash.
    for (const Case& c : {
             Case{base + "/file.txt", base + "/file.txt"},
             Case{base + "/inner", base + "/inner/scene.txt"},
             Case{base + "/inner/", base + "/inner/scene.txt"},
             Case{base + "/back\\", base + "/back\\/scene.txt"},
             Case{base + "/missing", base + "/missing"},  // the loader says it is missing
             Case{base + "/missing/", base + "/missing/"},
             Case{"", ""},
         })
        EXPECT_EQ(sceneFileOf(c.name), c.file) << c.name;
    // EXPECT_EQ lets the loop go on after a mismatch, so the folder is removed then too.
    fs::remove_all(folder);
}
