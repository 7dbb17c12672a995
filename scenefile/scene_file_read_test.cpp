#include "scenefile/scene_file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scenefile/load_failure.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_file_fixture.h"
#include "scenefile/scene_loader.h"

namespace {

const std::string kScene =
    "Scene{Version.Major=1;Version.Minor=1;NumberOfMaterials=1;}Material0{Diffuse=1;}";

// A folder of the test's own, removed when the test ends.
class SceneFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/orbshade_scene_file_read_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }

    std::string path(const char* name) const { return folder_ + "/" + name; }
    std::string write(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

private:
    std::string folder_;
};

}  // namespace

// Only a regular file is read; whatever else the name leads to is refused at
// once, by the opener, the loader, the checker and the cause line alike.
TEST_F(SceneFileReadTest, OnlyARegularFileIsRead) {
    const std::string fifo = path("fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder.txt").c_str(), 0700), 0);
    const std::string regular = write("scene.txt", kScene);
    struct Case {
        std::string file;
        SceneFileFault fault;
        int error;
        std::string line;  // of the load that fails
    };
    const std::vector<Case> cases = {
        {regular, SceneFileFault::None, 0, ""},
        {fifo, SceneFileFault::NotRegular, 0, "Orbshade: " + fifo + " is not a regular file"},
        {"/dev/null", SceneFileFault::NotRegular, 0,
         "Orbshade: /dev/null is not a regular file"},
        {path("folder.txt"), SceneFileFault::CannotRead, EISDIR,
         "Orbshade: cannot read " + path("folder.txt") + ": Is a directory"},
        {path("missing.txt"), SceneFileFault::CannotOpen, ENOENT,
         "Orbshade: cannot open " + path("missing.txt") + ": No such file or directory"},
    };
    expectReturnsPromptly(fifo, [&] {
        for (const Case& c : cases) {
            SceneFileFault fault = SceneFileFault::Malformed;
            int error = -1;
            std::FILE* file = openRegularSceneFile(c.file.c_str(), fault, error);
            EXPECT_EQ(file != nullptr, c.fault == SceneFileFault::None) << c.file;
            if (file != nullptr) std::fclose(file);
            EXPECT_EQ(fault, c.fault) << c.file;
            EXPECT_EQ(error, c.error) << c.file;

            const SceneFileBytes read =
                readSceneFile(c.file.c_str(), SceneFileKinds::RegularOnly, 1 << 20);
            EXPECT_EQ(read.fault, c.fault) << c.file;
            EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()),
                      c.fault == SceneFileFault::None ? kScene : "")
                << c.file;

            Scene scene;
            const SceneLoadResult load = loadSceneFromFile(scene, c.file.c_str());
            EXPECT_EQ(load.loaded, c.fault == SceneFileFault::None) << c.file;
            EXPECT_EQ(load.fault, c.fault) << c.file;
            EXPECT_EQ(load.readError, c.error) << c.file;
            if (!load.loaded) {
                EXPECT_STREQ(load.message, "Mal formed Scene file : No Scene section.");
                EXPECT_EQ(sceneLoadFailureLine("Orbshade", c.file.c_str(), load), c.line);
                EXPECT_EQ(sceneLoadFailureLine("Orbshade", c.file.c_str(), load, "/here"),
                          c.line + " (in /here)");
                EXPECT_TRUE(checkSceneFile(c.file.c_str()).empty()) << c.file;
            }
        }
    });
}

// Anything that can be opened is read when asked for, a pipe among them,
// whose writer is awaited; bytes beyond the limit make the file too large.
TEST_F(SceneFileReadTest, AnyFileIsReadWholeUpToTheLimit) {
    const std::string fifo = path("pipe.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += "Sphere" + std::to_string(i) + "{}";
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << large; });
    const SceneFileBytes piped = readSceneFile(fifo.c_str(), SceneFileKinds::Any, 1 << 20);
    writer.join();
    EXPECT_EQ(piped.fault, SceneFileFault::None);
    EXPECT_EQ(std::string(piped.bytes.begin(), piped.bytes.end()), large);

    const int64_t size = static_cast<int64_t>(large.size());
    write("large.txt", large);
    for (const int64_t limit : {size, size - 1, int64_t{0}}) {
        const SceneFileBytes read =
            readSceneFile(path("large.txt").c_str(), SceneFileKinds::Any, limit);
        EXPECT_EQ(read.fault, limit == size ? SceneFileFault::None : SceneFileFault::TooLarge)
            << limit;
        EXPECT_EQ(read.bytes.size(), limit == size ? large.size() : 0u) << limit;
    }
    const SceneFileBytes missing =
        readSceneFile(path("missing.txt").c_str(), SceneFileKinds::Any, 1 << 20);
    EXPECT_EQ(missing.fault, SceneFileFault::CannotOpen);
    EXPECT_EQ(missing.readError, ENOENT);
}

// What a load and its cause line make of bytes read once: the same as of the
// file, and a failed read as a load of an unreadable file.
TEST_F(SceneFileReadTest, LoadsAndCausesFromTheBytesReadOnce) {
    const std::string broken = kScene + "\nSphere0{Center=1,2,3}";
    for (const std::string& text : {kScene, broken, std::string("Scene{")}) {
        const std::string file = write("scene.txt", text);
        const SceneFileBytes read = readSceneFile(file.c_str(), SceneFileKinds::Any, 1 << 20);
        Scene fromBytes, fromFile;
        const SceneLoadResult bytesLoad = loadSceneFromBytes(fromBytes, read);
        const SceneLoadResult fileLoad = loadSceneFromFile(fromFile, file.c_str());
        EXPECT_EQ(bytesLoad.loaded, fileLoad.loaded) << text;
        EXPECT_EQ(bytesLoad.fault, fileLoad.fault) << text;
        if (fileLoad.loaded) continue;
        EXPECT_STREQ(bytesLoad.message, fileLoad.message);
        const std::string line = sceneLoadFailureLine("x", file.c_str(), fileLoad);
        // Gone from the disk, the file's bytes still give the cause.
        std::remove(file.c_str());
        EXPECT_EQ(sceneLoadFailureLine("x", file.c_str(), bytesLoad, "", CheckedText{&read}),
                  line);
        EXPECT_NE(line.find(": error: "), std::string::npos) << line;
    }
    SceneFileBytes unread;
    unread.fault = SceneFileFault::NotRegular;
    Scene scene;
    scene.width = 7;
    const SceneLoadResult refused = loadSceneFromBytes(scene, unread);
    EXPECT_FALSE(refused.loaded);
    EXPECT_EQ(refused.fault, SceneFileFault::NotRegular);
    EXPECT_STREQ(refused.message, "Mal formed Scene file : No Scene section.");
    EXPECT_EQ(scene.width, 7);
}

// A raised stop ends a load and a check at their next piece of the file: one
// raised before gives nothing, one raised during a long read ends it early.
TEST_F(SceneFileReadTest, ARaisedStopEndsTheReadEarly) {
    const std::string file = write("scene.txt", kScene);
    ReadStop stop{true};
    Scene scene;
    const SceneLoadResult stopped = loadSceneFromFile(scene, file.c_str(), &stop);
    EXPECT_FALSE(stopped.loaded);
    EXPECT_EQ(stopped.fault, SceneFileFault::CannotRead);
    EXPECT_EQ(stopped.readError, ECANCELED);
    EXPECT_TRUE(checkSceneFile(write("bad.txt", "Scene{").c_str(), &stop).empty());
    EXPECT_FALSE(checkSceneFile(path("bad.txt").c_str()).empty());

    // The scene, then a comment to the end of a sparse file just within the
    // limit: seconds of reading, unless stopped.
    const std::string large = write("large.txt", kScene + "//");
    ASSERT_EQ(truncate(large.c_str(), kMaxSceneFileBytes), 0);
    ReadStop later{false};
    std::future<SceneLoadResult> load = std::async(std::launch::async, [&] {
        Scene big;
        return loadSceneFromFile(big, large.c_str(), &later);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    later.store(true);
    ASSERT_EQ(load.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const SceneLoadResult ended = load.get();
    EXPECT_FALSE(ended.loaded);
    EXPECT_EQ(ended.readError, ECANCELED);
}
