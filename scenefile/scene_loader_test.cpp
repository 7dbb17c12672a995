/*
 * Runs small scene texts through the loader and looks at the printed line, the filled Scene and
 * the returned result. The fixture's load() writes a text to a file, loads it with loadScene and
 * hands back what reached standard output, so an empty string means nothing was printed. Direct
 * calls to loadSceneFromText and loadSceneFromFile show the fault behind a message. The last test
 * needs no fixture: it takes sample scenes from the source tree and compares loads made on several
 * threads with loads made alone.
 */
#include "scenefile/scene_loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scenefile/same_scene.h"
#include "scenefile/scene_file_fixture.h"

namespace {

// Leaves the Scene section open: a test appends its counts and then the closing brace, before its
// record sections.
const std::string kHeader = "Scene{Version.Major=1;Version.Minor=1;";

// The small example scene of the file format.
const std::string kExample = R"(
Scene { Version.Major = 1; Version.Minor = 1; Image.Width = 640; Image.Height = 480;
        NumberOfMaterials = 1; NumberOfSpheres = 1; NumberOfLights = 1; NumberOfPlanes = 0; }
Material0 { Diffuse = 1.0, 0.2, 0.2; Reflection = 0.5; Specular = 1.0; Power = 60; }
Sphere0 { Center = 320, 240, 0; Size = 100; Material.Id = 0; }
Light0 { Position = 0, 240, -100; Intensity = 1.0; }
)";

class SceneLoaderTest : public SceneFileTest {
protected:
    // Loads `text` and returns what the loader printed.
    std::string load(const std::string& text, Scene& scene, bool& loaded) {
        writeScene(text);
        ::testing::internal::CaptureStdout();
        loaded = loadScene(scene, path().c_str());
        return ::testing::internal::GetCapturedStdout();
    }
};

void expectColor(Color c, float r, float g, float b) {
    EXPECT_EQ(c.red, r);
    EXPECT_EQ(c.green, g);
    EXPECT_EQ(c.blue, b);
}

}  // namespace

TEST_F(SceneLoaderTest, ReadsTheExampleScene) {
    Scene scene;
    bool loaded = false;
    EXPECT_EQ(load(kExample, scene, loaded), "");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(scene.width, 640);
    EXPECT_EQ(scene.height, 480);
    ASSERT_EQ(scene.materials.size(), 1u);
    ASSERT_EQ(scene.spheres.size(), 1u);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_TRUE(scene.planes.empty());
    const Material& m = scene.materials[0];
    expectColor(m.diffuse, 1.0f, 0.2f, 0.2f);
    EXPECT_EQ(m.reflection, 0.5f);
    // The file gives one number, Specular = 1.0, and it fills red, green and blue alike.
    expectColor(m.specular, 1, 1, 1);
    EXPECT_EQ(m.power, 60.0f);
    EXPECT_EQ(scene.spheres[0].center.x, 320.0f);
    EXPECT_EQ(scene.spheres[0].size, 100.0f);
    EXPECT_EQ(scene.lights[0].position.z, -100.0f);
    expectColor(scene.lights[0].intensity, 1, 1, 1);
}

TEST_F(SceneLoaderTest, DefaultsAndValueForms) {
    Scene scene;
    bool loaded = false;
    load(kHeader +
             "NumberOfMaterials=4;NumberOfSpheres=1;NumberOfPlanes=1;}"
             "Material0{Diffuse=0.5;Specular=1,0,0;}Material1{Diffuse=1,2;Specular=abc;}"
             "Material2{}Material3{Diffuse=1,2,3,4;Reflection=-1;Power=2.5x;}"
             "Sphere0{}Plane0{Normal=0,0,-1;Material.Id=3;}Sphere5{Size=1;}Other{x=1;}",
         scene, loaded);
    ASSERT_TRUE(loaded);
    // The text gives no Image.Width or Image.Height, so these are the defaults.
    EXPECT_EQ(scene.width, 640);
    EXPECT_EQ(scene.height, 480);
    expectColor(scene.materials[0].diffuse, 0.5f, 0.5f, 0.5f);
    expectColor(scene.materials[0].specular, 1, 0, 0);
    // Two numbers do not make a color: from 1,2 the first goes to all three channels. A fourth
    // number, as in 1,2,3,4 below, is ignored.
    expectColor(scene.materials[1].diffuse, 1, 1, 1);
    // abc does not begin with a number and counts as 0, without the file being refused.
    expectColor(scene.materials[1].specular, 0, 0, 0);
    expectColor(scene.materials[2].diffuse, 0, 0, 0);
    expectColor(scene.materials[3].diffuse, 1, 2, 3);
    EXPECT_EQ(scene.materials[3].reflection, -1.0f);
    // Reading stops at the first character that cannot belong to the number, so 2.5x gives 2.5.
    EXPECT_EQ(scene.materials[3].power, 2.5f);
    // The count is 1, so only Sphere0 is read; the extra sections Sphere5 and Other do not make
    // the load fail.
    ASSERT_EQ(scene.spheres.size(), 1u);
    EXPECT_EQ(scene.spheres[0].size, 0.0f);
    EXPECT_EQ(scene.spheres[0].materialId, 0);
    EXPECT_EQ(scene.planes[0].center.z, 0.0f);
    EXPECT_EQ(scene.planes[0].normal.z, -1.0f);
    EXPECT_EQ(scene.planes[0].materialId, 3);
    EXPECT_TRUE(scene.lights.empty());
}

TEST_F(SceneLoaderTest, RefusedFilesPrintOneMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string noScene = "Mal formed Scene file : No Scene section.\n";
    const std::string version = "Mal formed Scene file : Wrong scene file version.\n";
    const std::string material = "Mal formed Scene file : Missing Material section.\n";
    const std::string sphere = "Mal formed Scene file : Missing Sphere section.\n";
    const std::string light = "Mal formed Scene file : Missing Light section.\n";
    const std::string plane = "Mal formed Scene file : Missing Plane section.\n";
    const std::string badId = "Mal formed Scene file : Material Id not valid.\n";
    const std::string one = "NumberOfMaterials=1;}Material0{}";  // closes Scene
    // A row pairs a text with its exact output, and an empty output means the scene loads. Records
    // are looked up by number, not counted: with NumberOfSpheres=2, Sphere0 and Sphere2 leave
    // Sphere1 missing, and Material00 does not stand in for Material1. The last row puts its light
    // count first in the text yet gets the message for the sphere's id, so the loader's own order
    // of checks decides.
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {"", noScene},
             {"Other{x=1;}", noScene},
             {kHeader + "}Scene{}", noScene},  // rejected text, Scene present
             {kHeader + "x=;}", noScene},      // empty value
             {"scene{Version.Major=1;Version.Minor=1;}", noScene},
             {"Scene{Version.Major=1;Version.Minor=0;}", version},
             {"Scene{Version.Major=2;Version.Minor=1;}", version},
             {"Scene{}", version},
             {"Scene{Version.Major=1;Version.Minor=1;Version.Minor=2;}", ""},  // first wins
             {kHeader + "NumberOfMaterials=2;}Material0{}Material00{}", material},
             {kHeader + "NumberOfSpheres=2;NumberOfMaterials=1;}Material0{}Sphere0{}Sphere2{}",
              sphere},
             {kHeader + "NumberOfSpheres=1;}Sphere0{}", badId},  // no materials, default id 0
             {kHeader + "NumberOfSpheres=1;" + one + "Sphere0{Material.Id=1;}", badId},
             {kHeader + "NumberOfSpheres=1;" + one + "Sphere0{Material.Id=-1;}", badId},
             {kHeader + "NumberOfLights=1;}", light},
             {kHeader + "NumberOfPlanes=1;" + one + "Plane0{Material.Id=1;}", badId},
             {kHeader + "NumberOfPlanes=2;" + one + "Plane0{}", plane},
             // Materials before spheres, spheres before lights.
             {kHeader + "NumberOfMaterials=2;NumberOfSpheres=1;}Material0{}"
                        "Sphere0{Material.Id=5;}",
              material},
             {kHeader + "NumberOfLights=1;NumberOfSpheres=1;" + one +
                  "Sphere0{Material.Id=5;}",
              badId},
         }) {
        Scene scene;
        bool loaded = true;
        EXPECT_EQ(load(text, scene, loaded), message) << text;
        EXPECT_EQ(loaded, message.empty()) << text;
    }
}

TEST_F(SceneLoaderTest, MissingFileLeavesTheSceneUnchanged) {
    std::remove(path().c_str());
    Scene scene;
    // Set by hand before the load, so that clearing or refilling the scene would show in the
    // checks below.
    scene.width = 3;
    scene.spheres.resize(2);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(loadScene(scene, path().c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Mal formed Scene file : No Scene section.\n");
    EXPECT_EQ(scene.width, 3);
    EXPECT_EQ(scene.spheres.size(), 2u);
}

TEST_F(SceneLoaderTest, StateAfterALateFailure) {
    // The records before the fault are read, the faulty one is filled, the rest
    // zero; width and height are the file's.
    Scene scene;
    bool loaded = true;
    load(kHeader +
             "Image.Width=33;Image.Height=-4;NumberOfSpheres=3;NumberOfMaterials=1;"
             "NumberOfLights=-2;}Material0{}Sphere0{Size=1;}Sphere1{Size=2;Material.Id=9;}"
             "Sphere2{Size=3;}",
         scene, loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(scene.width, 33);
    EXPECT_EQ(scene.height, -4);
    // The array has its full length although the load failed partway, so the unread record can be
    // looked at too.
    ASSERT_EQ(scene.spheres.size(), 3u);
    EXPECT_EQ(scene.spheres[0].size, 1.0f);
    EXPECT_EQ(scene.spheres[1].size, 2.0f);
    EXPECT_EQ(scene.spheres[1].materialId, 9);
    // The file says Size=3, but reading ended at Sphere1, whose id 9 is out of range with one
    // material.
    EXPECT_EQ(scene.spheres[2].size, 0.0f);
    EXPECT_TRUE(scene.lights.empty());
}

TEST_F(SceneLoaderTest, NegativeCountsReadNoRecords) {
    Scene scene;
    bool loaded = false;
    EXPECT_EQ(
        load(kHeader + "NumberOfMaterials=-1;NumberOfSpheres=-5;NumberOfLights=-2147483648;"
                       "NumberOfPlanes=-1;}",
             scene, loaded),
        "");
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.spheres.empty());
}

TEST_F(SceneLoaderTest, HugeCountsFailFastWithoutAllocatingForThem) {
    // Arrays are sized by the file's sections, never by the claimed count.
    Scene scene;
    bool loaded = true;
    // The text has four sections, Scene, Material0, Sphere0 and Sphere1, hence the bound of 4
    // below. The load is refused because Sphere2 has no section, whatever the claimed two billion.
    EXPECT_EQ(load(kHeader + "NumberOfMaterials=1;NumberOfSpheres=2000000000;}Material0{}"
                             "Sphere0{}Sphere1{}",
                   scene, loaded),
              "Mal formed Scene file : Missing Sphere section.\n");
    EXPECT_FALSE(loaded);
    EXPECT_LE(scene.spheres.size(), 4u);
    // The claim is now the largest 32-bit int, and Scene is the only section, so at most one
    // material may be held. The scene still carries what the first load left.
    EXPECT_EQ(load(kHeader + "NumberOfMaterials=2147483647;}", scene, loaded),
              "Mal formed Scene file : Missing Material section.\n");
    EXPECT_LE(scene.materials.size(), 1u);
}

TEST_F(SceneLoaderTest, LoadsFromTextAsFromTheFile) {
    Scene fromFile, fromText;
    bool loaded = false;
    load(kExample, fromFile, loaded);
    ASSERT_TRUE(loaded);
    const SceneLoadResult result =
        loadSceneFromText(fromText, kExample.data(), kExample.size());
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.message, nullptr);
    EXPECT_EQ(fromText.spheres.size(), fromFile.spheres.size());
    EXPECT_EQ(fromText.spheres[0].size, fromFile.spheres[0].size);
    EXPECT_EQ(fromText.lights[0].position.z, fromFile.lights[0].position.z);
}

// One message can have several causes, and the fault tells them apart: the No Scene section line
// comes here with Malformed, None, TooLarge and CannotOpen.
TEST_F(SceneLoaderTest, FailedLoadsSayWhatLayBehindTheMessage) {
    struct Case {
        std::string text;
        SceneFileFault fault;
        const char* message;
    };
    std::string tooLarge;
    // Builds about 55 million bytes, well under the 1 GiB of kMaxSceneFileBytes, so it is the
    // memory taken by four million sections and their entries, not the read limit, that makes this
    // TooLarge.
    for (int i = 0; i < 4000000; ++i) tooLarge += "S" + std::to_string(i) + "{K=1;}";
    for (const Case& c : {
             Case{"Scene{", SceneFileFault::Malformed,
                  "Mal formed Scene file : No Scene section."},
             Case{"Other{}", SceneFileFault::None,
                  "Mal formed Scene file : No Scene section."},
             Case{kHeader + "NumberOfSpheres=1;}", SceneFileFault::None,
                  "Mal formed Scene file : Missing Sphere section."},
             Case{tooLarge, SceneFileFault::TooLarge,
                  "Mal formed Scene file : No Scene section."},
         }) {
        Scene scene;
        const SceneLoadResult result = loadSceneFromText(scene, c.text.data(), c.text.size());
        EXPECT_FALSE(result.loaded);
        EXPECT_EQ(result.fault, c.fault) << c.text.substr(0, 40);
        // Compares characters, since EXPECT_EQ on two char pointers would compare addresses.
        // Unlike the printed line, the message has no line end.
        EXPECT_STREQ(result.message, c.message);
    }

    std::remove(path().c_str());
    Scene scene;
    const SceneLoadResult missing = loadSceneFromFile(scene, path().c_str());
    EXPECT_EQ(missing.fault, SceneFileFault::CannotOpen);
    EXPECT_EQ(missing.readError, ENOENT);
    EXPECT_STREQ(missing.message, "Mal formed Scene file : No Scene section.");
}

// Loads share nothing: threads that load the sample scenes at once, from their
// files and from their texts, get what one load of each gets alone.
TEST(SceneLoader, LoadsOnSeveralThreadsAtOnceAsEachAlone) {
    struct Sample {
        std::string path, text;
        Scene alone;
    };
    std::vector<Sample> samples;
    for (const char* name :
         {"default", "example", "many-spheres", "mirror-box", "still-life"}) {
        Sample sample;
        sample.path = std::string(ORBSHADE_SOURCE_DIR "/scenes/") + name + "/scene.txt";
        std::ostringstream text;
        text << std::ifstream(sample.path, std::ios::binary).rdbuf();
        sample.text = text.str();
        // Loaded before the threads start, this scene is the reference for its sample. The check
        // also ends the test when a sample file is missing, which the stream above would pass over
        // as an empty text.
        ASSERT_TRUE(loadSceneFromFile(sample.alone, sample.path.c_str()).loaded) << name;
        samples.push_back(std::move(sample));
    }
    constexpr int kThreads = 8, kRounds = 40;
    // One counter per thread: a thread writes only its own element, so no lock is needed as long
    // as the vector keeps its size.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&samples, &wrong, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Neighboring threads start at different samples and move on by one each round. As
                // five is odd and the source alternates, 40 rounds give a thread each sample four
                // times from text and four times from its file.
                const Sample& sample = samples[(t + round) % samples.size()];
                Scene scene;
                const SceneLoadResult result =
                    round % 2 == 0
                        ? loadSceneFromText(scene, sample.text.data(), sample.text.size())
                        : loadSceneFromFile(scene, sample.path.c_str());
                if (!result.loaded || !sameScene(scene, sample.alone)) ++wrong[t];
            }
        });
    // Joining has to come before the counters are read, as it makes the threads' writes visible
    // here. Destroying a std::thread that was not joined would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
