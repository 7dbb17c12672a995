// The window as an editing loop, driven through the null platform: the command
// line, reloading a saved scene, and the keys that pause, restart, save, pan
// and quit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/scene_reload.h"
#include "app/shell_messages.h"
#include "app/shell_options.h"
#include "app/shell_state.h"
#include "frame/frame_renderer.h"
#include "image/image_writer.h"
#include "math/float_bits.h"
#include "platform/null_platform.h"
#include "render/sphere_motion.h"
#include "scenefile/scene_file_fixture.h"
#include "scenefile/scene_loader.h"

namespace {

// Three spheres, so that they move; a 64 x 48 image.
std::string threeSpheres(const char* firstDiffuse = "0.8,0.3,0.2") {
    return std::string(
               "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;"
               "NumberOfMaterials=1;NumberOfSpheres=3;NumberOfLights=1;}") +
           "Material0{Diffuse=" + firstDiffuse +
           ";Specular=1;Power=20;}Light0{Position=0,0,-300;Intensity=1;}"
           "Sphere0{Center=10,20.5,0;Size=9;}Sphere1{Center=30,20.5,0;Size=9;}"
           "Sphere2{Center=50,20.5,0;Size=9;}";
}
// The same file one sphere short.
const char* kBroken =
    "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;\n"
    "NumberOfMaterials=1;NumberOfSpheres=3;NumberOfLights=1;}\n"
    "Material0{Diffuse=1;}Sphere0{Center=1,2,3;}Sphere1{}\n";

void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::array<uint32_t, 3> centerBits(const Sphere& sphere) {
    return {floatBits(sphere.center.x), floatBits(sphere.center.y),
            floatBits(sphere.center.z)};
}

std::vector<std::array<uint32_t, 3>> centers(const Scene& scene) {
    std::vector<std::array<uint32_t, 3>> all;
    for (const Sphere& sphere : scene.spheres) all.push_back(centerBits(sphere));
    return all;
}

// The scene file as loaded, rendered at this size from this view origin.
std::vector<Pixel> renderedFile(const char* file, int32_t width, int32_t height, int x = 0,
                                int y = 0) {
    Scene scene;
    EXPECT_TRUE(loadSceneFromFile(scene, file).loaded);
    scene.width = width;
    scene.height = height;
    std::vector<Pixel> pixels(size_t(width) * size_t(height));
    PreparedScene prepared;
    renderFrame(scene, pixels.data(), prepared, bestSimdLevel(), kRenderThreads, x, y);
    return pixels;
}

// The address space that the process has mapped now.
uint64_t mappedBytes() {
    unsigned long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A folder of this process's own, emptied for each test and removed at exit.
const char* testFolder() {
    static char folder[] = "/tmp/orbshade_editing_XXXXXX";
    static const bool made = [] {
        if (mkdtemp(folder) == nullptr) std::abort();
        std::atexit([] { std::system((std::string("rm -rf ") + folder).c_str()); });
        return true;
    }();
    (void)made;
    return folder;
}

class EditingLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(testFolder()), 0);
        ASSERT_EQ(std::system("rm -rf ./* ./.??*"), 0);
        resetNullPlatform();
        std::free(shellState().pixelBuffer);
        shellState() = ShellState{};
        nullPlatform().procedure = mainWindowProc;
    }
    void TearDown() override {
        stopLoading(shellState());
        stopWatchingSceneFile(shellState());
    }

    // Creates the window as the entry does, with these options.
    WindowHandle create(const ShellOptions& options) {
        shellState().options = options;
        return platformCreateWindow(shellText::kName, windowTitle(options).c_str(),
                                    windowStyle::kOverlappedWindow);
    }
    // The window on scene.txt at 64 x 48, as `orbshade [--watch]`.
    WindowHandle createAt64x48(bool watch) {
        ShellOptions options;
        options.watch = watch;
        const WindowHandle window = create(options);
        send(message::kSize, 0, packClientSize(64, 48));
        return window;
    }
    int64_t send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        return mainWindowProc(nullWindow(), message, wParam, lParam);
    }
    // A tick that starts at tick count `at` and takes no time.
    void tickAt(uint32_t at) {
        nullPlatform().ticks = {at, at};
        send(message::kTimer, 1);
    }
    void key(uint64_t code, bool shift = false) {
        nullPlatform().shiftHeld = shift;
        send(message::kKeyDown, code);
        nullPlatform().shiftHeld = false;
    }
    std::vector<Pixel> frame() const {
        const ShellState& state = shellState();
        return std::vector<Pixel>(
            state.pixelBuffer,
            state.pixelBuffer + int64_t{state.frameWidth} * state.frameHeight);
    }
    // The texts that one paint draws: the frame time, then the overlay's lines.
    std::vector<std::string> paintedTexts() {
        nullPlatform().texts.clear();
        send(message::kPaint);
        return nullPlatform().texts;
    }
    std::vector<std::string> textBoxes() {
        std::vector<std::string> boxes;
        for (const std::string& call : nullPlatform().calls)
            if (call.rfind("drawText", 0) == 0) boxes.push_back(call);
        return boxes;
    }
};

}  // namespace

TEST(ShellOptions, CommandLines) {
    ASSERT_EQ(mkdir("/tmp/orbshade_options_folder", 0700) == 0 || errno == EEXIST, true);
    struct Case {
        std::vector<const char*> arguments;
        int status;
        const char* sceneFile;
        bool watch;
        const char* title;
    };
    for (const Case& c : {
             Case{{}, -1, "scene.txt", false, "Orbshade"},
             Case{{"--watch"}, -1, "scene.txt", true, "Orbshade"},
             Case{{"scenes/x.txt"}, -1, "scenes/x.txt", false, "Orbshade - scenes/x.txt"},
             Case{{"/tmp/orbshade_options_folder", "--watch"},
                  -1,
                  "/tmp/orbshade_options_folder/scene.txt",
                  true,
                  "Orbshade - /tmp/orbshade_options_folder/scene.txt"},
             Case{{"/tmp/orbshade_options_folder/"},
                  -1,
                  "/tmp/orbshade_options_folder/scene.txt",
                  false,
                  "Orbshade - /tmp/orbshade_options_folder/scene.txt"},
             Case{{"--", "--watch"}, -1, "--watch", false, "Orbshade - --watch"},
             Case{{"--help"}, 0, "scene.txt", false, ""},
             Case{{"-h"}, 0, "scene.txt", false, ""},
             Case{{"--version"}, 0, "scene.txt", false, ""},
             Case{{"--watsch"}, 2, "scene.txt", false, ""},
             Case{{"a.txt", "b.txt"}, 2, "a.txt", false, ""},
             Case{{""}, 2, "scene.txt", false, ""},
         }) {
        std::vector<const char*> argv{"orbshade"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ShellOptions options;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = parseShellOptions(int(argv.size()), argv.data(), options);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string line = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(status, c.status) << line;
        if (status == -1) {
            EXPECT_EQ(options.sceneFile, c.sceneFile) << line;
            EXPECT_EQ(options.watch, c.watch) << line;
            EXPECT_EQ(windowTitle(options), c.title) << line;
            EXPECT_EQ(out + err, "") << line;
        } else if (status == 0) {
            EXPECT_NE(out, "") << line;
            EXPECT_EQ(err, "") << line;
        } else {
            EXPECT_EQ(out, "") << line;
            EXPECT_NE(err.find("usage: orbshade [--watch] [--paused] [SCENE]"),
                      std::string::npos)
                << err;
        }
    }
    rmdir("/tmp/orbshade_options_folder");
}

// An argument that the refusal quotes reaches the terminal with its control
// bytes escaped (ESC, and 0x9B, which an 8-bit terminal takes for ESC [).
TEST(ShellOptions, ARefusedArgumentIsQuotedWithoutControlBytes) {
    const char* argv[] = {"orbshade", "--\x1b[31m\x9b"};
    ShellOptions options;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(parseShellOptions(2, argv, options), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown option --\\x1b[31m\\x9b"), std::string::npos) << err;
}

TEST(ShellOptions, HelpAndVersionOpenNoWindow) {
    resetNullPlatform();
    for (const char* option : {"--help", "--version"}) {
        const char* argv[] = {"orbshade", option};
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(shellMain(2, argv, 1), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(nullPlatform().calls.empty()) << option;
        if (std::string(option) == "--version") {
            EXPECT_EQ(out, "orbshade 1.0.0\n");
        }
    }
}

// A scene named on the command line: the window opens at its image size, as
// far as the monitor holds it, and its title names the file.
TEST_F(EditingLoopTest, AGivenSceneSetsTheTitleAndTheSize) {
    struct Case {
        const char* size;
        PlatformRect monitor;
        std::string client;
    };
    for (const Case& c :
         {Case{"Image.Width=300;Image.Height=200;", {0, 0, 800, 600}, "300 200"},
          Case{"Image.Width=1000;Image.Height=200;", {0, 0, 800, 600}, "800 200"},
          Case{"Image.Width=300;Image.Height=900;", {0, 0, 800, 600}, "300 600"},
          Case{"Image.Width=0;Image.Height=900;", {0, 0, 800, 600}, ""}}) {
        SetUp();
        ASSERT_EQ(mkdir("folder", 0700), 0);
        writeFile("folder/scene.txt",
                  std::string("Scene{Version.Major=1;Version.Minor=1;") + c.size + "}");
        nullPlatform().monitor = c.monitor;
        const char* argv[] = {"orbshade", "folder"};
        ShellOptions options;
        ASSERT_EQ(parseShellOptions(2, argv, options), -1);
        ASSERT_NE(create(options), nullptr);
        EXPECT_EQ(nullPlatform().title, "Orbshade - folder/scene.txt");
        std::vector<std::string> sized;
        for (const std::string& call : nullPlatform().calls)
            if (call.rfind("setClientSize", 0) == 0) sized.push_back(call);
        if (c.client.empty()) {
            EXPECT_TRUE(sized.empty()) << c.size;  // nothing to size by: the default size
        } else {
            EXPECT_EQ(sized, std::vector<std::string>{"setClientSize " + c.client}) << c.size;
            EXPECT_EQ(std::to_string(shellState().renderWidth) + " " +
                          std::to_string(shellState().renderHeight),
                      c.client);
        }
    }
}

TEST_F(EditingLoopTest, AFailedStartSaysWhyOnStandardError) {
    const std::string folder = testFolder();
    struct Case {
        const char* file;
        const char* text;  // null: no file
        std::string out;
        std::string err;
    };
    for (const Case& c : {
             Case{"scene.txt", nullptr,
                  "Mal formed Scene file : No Scene section.\nFailure when reading the Scene "
                  "file",
                  "Orbshade: cannot open scene.txt: No such file or directory (in " + folder +
                      ")\n"},
             Case{"sub/scene.txt", nullptr,
                  "Mal formed Scene file : No Scene section.\nFailure when reading the Scene "
                  "file",
                  "Orbshade: cannot open sub/scene.txt: No such file or directory (in " +
                      folder + "/sub)\n"},
             Case{"scene.txt", kBroken,
                  "Mal formed Scene file : Missing Sphere section.\nFailure when reading the "
                  "Scene file",
                  "scene.txt:2: error: Sphere2 is missing: NumberOfSpheres = 3 asks for "
                  "Sphere0 "
                  "to Sphere2\n"},
         }) {
        SetUp();
        if (c.text != nullptr) writeFile(c.file, c.text);
        ShellOptions options;
        options.sceneFile = c.file;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runShell(1, options), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
}

TEST_F(EditingLoopTest, SpacePausesTheMotionAndTheFramesGoOn) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    tickAt(0);
    const auto moved = centers(*shellState().scene);
    key(kKeySpace);
    nullPlatform().calls.clear();
    tickAt(16);
    tickAt(32);
    EXPECT_EQ(centers(*shellState().scene), moved);
    EXPECT_EQ(textBoxes().size(), 0u);
    EXPECT_EQ(nullPlatform().calls.size(), 2u);  // a repaint for each frame
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "paused"}));
    EXPECT_EQ(textBoxes(),
              (std::vector<std::string>{"drawText 0 0 64 48", "drawText 0 13 64 48"}));
    Scene once;  // the scene after the one move before the pause
    ASSERT_TRUE(loadSceneFromFile(once, "scene.txt").loaded);
    moveSpheres(once);
    once.width = 64;
    once.height = 48;
    std::vector<Pixel> expected(64 * 48);
    renderFrame(once, expected.data());
    EXPECT_EQ(frame(), expected);

    key(kKeySpace);
    tickAt(48);
    EXPECT_NE(centers(*shellState().scene), moved);
    EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"});
}

TEST_F(EditingLoopTest, RPutsTheSpheresWhereTheFileHasThem) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    Scene file;
    ASSERT_TRUE(loadSceneFromFile(file, "scene.txt").loaded);
    for (uint32_t t = 0; t < 5; ++t) tickAt(16 * t);
    ASSERT_NE(centers(*shellState().scene), centers(file));
    key('R');
    EXPECT_EQ(centers(*shellState().scene), centers(file));
    tickAt(100);  // the first frame again, and the motion from there
    EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48));
    moveSpheres(file);
    EXPECT_EQ(centers(*shellState().scene), centers(file));
    // Paused, R puts them back and they stay.
    key(kKeySpace);
    key('R');
    tickAt(116);
    tickAt(132);
    Scene again;
    ASSERT_TRUE(loadSceneFromFile(again, "scene.txt").loaded);
    EXPECT_EQ(centers(*shellState().scene), centers(again));
}

// A panned frame is the matching region of a frame that reaches as far: whole
// pixels of the same image, not a shifted scene.
TEST_F(EditingLoopTest, ArrowsPanTheViewByWholePixels) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    key(kKeySpace);  // still, so that every frame shows the file's positions
    struct Step {
        uint64_t key;
        bool shift;
        int x, y;
        const char* line;
    };
    for (const Step& s : {Step{kKeyRight, false, 16, 0, "view at 16, 0"},
                          Step{kKeyDown, true, 16, 128, "view at 16, 128"},
                          Step{kKeyUp, false, 16, 112, "view at 16, 112"},
                          Step{kKeyLeft, true, -112, 112, "view at -112, 112"},
                          Step{kKeyHome, false, 0, 0, nullptr},
                          Step{kKeyLeft, false, -16, 0, "view at -16, 0"}}) {
        key(s.key, s.shift);
        tickAt(0);
        EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48, s.x, s.y)) << s.x << ", " << s.y;
        std::vector<std::string> texts{"0 ms", "paused"};
        if (s.line != nullptr) texts.push_back(s.line);
        EXPECT_EQ(paintedTexts(), texts);
    }
    // Against a larger frame from (0, 0), here the view at (16, 128).
    key(kKeyHome);
    key(kKeyRight);
    key(kKeyDown, true);
    tickAt(0);
    const std::vector<Pixel> large = renderedFile("scene.txt", 64 + 16, 48 + 128);
    std::vector<Pixel> region;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) region.push_back(large[size_t(128 + y) * 80 + 16 + x]);
    EXPECT_EQ(frame(), region);
}

TEST_F(EditingLoopTest, SSavesTheFrameUnderTheNextFreeNumber) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    writeFile("orbshade-0002.png", "someone else's");
    std::vector<std::string> saved;
    for (uint32_t t : {1000u, 2000u, 3000u}) {
        tickAt(t);
        ::testing::internal::CaptureStdout();
        key('S');
        saved.push_back(::testing::internal::GetCapturedStdout());
        // The file holds the frame on screen, as the encoder writes it.
        const std::string name = saved.size() == 1   ? "orbshade-0001.png"
                                 : saved.size() == 2 ? "orbshade-0003.png"
                                                     : "orbshade-0004.png";
        std::FILE* expected = std::fopen("expected.png", "wb");
        ASSERT_TRUE(writePng(expected, frame().data(), 64, 48));
        std::fclose(expected);
        EXPECT_EQ(readFile(name), readFile("expected.png")) << name;
        EXPECT_EQ(saved.back(), "saved " + name + "\n");
        EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "saved " + name}));
    }
    EXPECT_EQ(readFile("orbshade-0002.png"), "someone else's");
    // The name stays on screen for three seconds.
    tickAt(5999);
    EXPECT_EQ(paintedTexts().size(), 2u);
    tickAt(6000);
    EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"});
    // No temporary file is left behind.
    EXPECT_EQ(std::system("ls | grep -v -x -E 'orbshade-000[1-4].png|scene.txt|expected.png' "
                          "| grep -q ."),
              256);
}

// Sized far beyond the monitor and back: until the next frame, a paint shows
// the large frame cut to the client size, and S saves that part of it; the
// next frame gives the large buffer back.
TEST_F(EditingLoopTest, AFrameOfALargerSizeShowsAndSavesAsFarAsTheClientReaches) {
    nullPlatform().monitor = {0, 0, 100, 100};
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    key(kKeySpace);  // every frame the file's
    send(message::kSize, 0, packClientSize(1000, 800));
    tickAt(0);
    EXPECT_GE(shellState().pixelCapacity, 1000 * 800);
    const std::vector<Pixel> large = frame();
    std::vector<Pixel> region;
    for (int y = 0; y < 100; ++y)
        region.insert(region.end(), large.begin() + y * 1000, large.begin() + y * 1000 + 200);

    send(message::kSize, 0, packClientSize(200, 100));
    nullPlatform().frames.clear();
    send(message::kPaint);
    ASSERT_EQ(nullPlatform().frames.size(), 1u);
    EXPECT_EQ(nullPlatform().frames[0].width, 200);
    EXPECT_EQ(nullPlatform().frames[0].height, 100);
    EXPECT_EQ(nullPlatform().frames[0].pixels, region);
    ::testing::internal::CaptureStdout();
    key('S');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "saved orbshade-0001.png\n");
    std::FILE* expected = std::fopen("expected.png", "wb");
    ASSERT_TRUE(writePng(expected, region.data(), 200, 100));
    std::fclose(expected);
    EXPECT_EQ(readFile("orbshade-0001.png"), readFile("expected.png"));

    // The client needs less than a quarter of the buffer: it goes back to the
    // monitor's size, or the client's where that is larger.
    tickAt(16);
    EXPECT_EQ(shellState().pixelCapacity, 200 * 100);
    EXPECT_EQ(frame(), renderedFile("scene.txt", 200, 100));
    send(message::kSize, 0, packClientSize(50, 40));
    tickAt(32);
    EXPECT_EQ(shellState().pixelCapacity, 200 * 100);  // not four times the monitor
    EXPECT_EQ(frame(), renderedFile("scene.txt", 50, 40));
}

// A close or a new size that waits while a frame renders drops the frame: the
// paint shows black rather than the part rendered, the spheres stay where they
// were for the next frame, which is whole, and the close is handled as ever.
TEST_F(EditingLoopTest, AFrameIsDroppedForAPendingCloseOrSize) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    ShellState& state = shellState();
    // A frame quicker than the time a close or a new size waits for ends as it
    // would have, whatever is pending.
    NullPlatform& pending = nullPlatform();
    pending.pendingFromAsk = 1;
    state.dropFramesAfterMs = 60000;
    tickAt(0);
    EXPECT_EQ(pending.pendingAsks, 0);
    EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48));
    pending.pendingFromAsk = 0;
    key('R');
    state.dropFramesAfterMs = 0;
    tickAt(0);
    const auto moved = centers(*state.scene);
    NullPlatform& platform = nullPlatform();
    const int64_t asked = platform.pendingAsks;
    EXPECT_GT(asked, 0);
    platform.pendingFromAsk = asked + 1;
    tickAt(16);
    EXPECT_EQ(platform.pendingAsks, asked + 1);  // once, before the frame's first piece
    EXPECT_EQ(centers(*state.scene), moved);
    platform.calls.clear();
    send(message::kPaint);
    EXPECT_EQ(platform.calls[1], "present 64x48 black");

    // Whatever the buffer holds of the dropped frame, the next one is whole,
    // also where it would keep packets of the last frame (only the spheres
    // have moved since, put back by R).
    std::fill(state.pixelBuffer, state.pixelBuffer + 64 * 48, 0xFF000000u);
    platform.pendingFromAsk = 0;
    key('R');
    tickAt(32);
    EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48));
    EXPECT_EQ(centers(*state.scene), moved);

    platform.pendingFromAsk = platform.pendingAsks + 1;
    platform.queue = {{nullptr, message::kTimer, 1, 0}, {nullptr, message::kClose, 0, 0}};
    PlatformMessage message;
    while (platformGetMessage(message)) platformDispatchMessage(message);
    EXPECT_TRUE(platform.destroyed);
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(EditingLoopTest, ASnapshotThatCannotBeWrittenSaysWhy) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    tickAt(0);
    ASSERT_EQ(chdir("/proc"), 0);  // where no one, root included, makes files
    ::testing::internal::CaptureStderr();
    key('S');
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string start = "Orbshade: cannot save orbshade-0001.png: ";
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    EXPECT_GT(err.size(), start.size() + 1);
    EXPECT_EQ(paintedTexts().back() + "\n", err);
}

TEST_F(EditingLoopTest, QQuitsWithStatusZero) {
    writeFile("scene.txt", threeSpheres());
    nullPlatform().queue = {{nullptr, message::kTimer, 1, 0},
                            {nullptr, message::kKeyDown, 'Q', 0},
                            {nullptr, message::kTimer, 1, 0}};
    EXPECT_EQ(runShell(1), 0);
    EXPECT_TRUE(nullPlatform().destroyed);
    EXPECT_EQ(nullPlatform().queue.size(), 1u);  // the close came before the next tick
}

// --watch: a save is loaded once it has ended, a good load replaces the scene
// and a failed one keeps it with the error over the frame; a temporary file
// renamed over the scene, and a burst of writes, each give one reload.
TEST_F(EditingLoopTest, WatchReloadsASavedScene) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(true), nullptr);
    ASSERT_NE(shellState().watch, nullptr);
    const ShellState& state = shellState();
    tickAt(0);
    tickAt(16);
    EXPECT_EQ(state.reloads, 0);

    // A good edit: loaded once the file has been quiet for a while; the spheres
    // start from the file's positions.
    writeFile("scene.txt", threeSpheres("0.1,0.9,0.1"));
    tickAt(1000);
    tickAt(1000 + kSaveQuietMs - 1);
    EXPECT_EQ(state.reloads, 0);
    tickAt(1000 + kSaveQuietMs);
    EXPECT_EQ(state.reloads, 1);
    EXPECT_EQ(state.scene->materials[0].diffuse.green, 0.9f);
    Scene file;
    ASSERT_TRUE(loadSceneFromFile(file, "scene.txt").loaded);
    EXPECT_EQ(centers(*state.scene), centers(file));
    EXPECT_EQ(state.renderWidth, 64);  // the client size still
    key(kKeySpace);
    tickAt(1200);
    EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48));

    // A broken edit: the scene and its frame stay, the error is drawn over it
    // and goes to standard error once the save has settled.
    const std::vector<Pixel> good = frame();
    writeFile("scene.txt", kBroken);
    tickAt(2000);
    ::testing::internal::CaptureStderr();
    tickAt(2200);
    EXPECT_EQ(state.reloads, 2);
    EXPECT_EQ(state.loadError, "");
    tickAt(2000 + kReloadSettleMs);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "scene.txt:2: error: Sphere2 is missing: NumberOfSpheres = 3 asks for Sphere0 to "
        "Sphere2";
    EXPECT_EQ(err, line + "\n");
    EXPECT_EQ(state.reloads, 2);
    EXPECT_EQ(state.scene->materials[0].diffuse.green, 0.9f);
    tickAt(2000 + kReloadSettleMs + 16);
    EXPECT_EQ(frame(), good);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "paused", line}));

    // Fixed again, saved through a temporary file and a rename: one reload,
    // and the error is gone.
    writeFile("scene.swp", threeSpheres("0.9,0.9,0.1"));
    ASSERT_EQ(std::rename("scene.swp", "scene.txt"), 0);
    for (uint32_t t = 3000; t <= 4000; t += 16) tickAt(t);
    EXPECT_EQ(state.reloads, 3);
    EXPECT_EQ(state.scene->materials[0].diffuse.red, 0.9f);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "paused"}));

    // A burst: written three times in a row, a tick apart.
    for (const char* diffuse : {"0.1", "0.2", "0.3"}) {
        writeFile("scene.txt", threeSpheres(diffuse));
        tickAt(5000 + 16 * uint32_t(diffuse[2] - '0'));
    }
    for (uint32_t t = 5064; t <= 6000; t += 16) tickAt(t);
    EXPECT_EQ(state.reloads, 4);
    EXPECT_EQ(state.scene->materials[0].diffuse.red, 0.3f);

    // Other files of the folder are no save of the scene.
    writeFile("notes.txt", "x");
    for (uint32_t t = 7000; t <= 8000; t += 16) tickAt(t);
    EXPECT_EQ(state.reloads, 4);
}

// Whether `text` is whole UTF-8 characters, none cut.
bool wholeCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A value of a megabyte in a scene that does not load: the error line quotes
// it, cut once to a few hundred bytes at a whole character, and a paint draws
// no more of that than the window's width holds, again at a whole character.
// Each cut falls on either byte of an "é" in one of the two files.
TEST_F(EditingLoopTest, AHugeErrorLineIsCutAndDrawnAsFarAsTheWindowIsWide) {
    std::string value;
    for (int i = 0; i < 500000; ++i) value += "\xC3\xA9";
    for (const std::string lead : {"", "x"}) {
        SetUp();
        writeFile("scene.txt", threeSpheres());
        ASSERT_NE(createAt64x48(false), nullptr);
        send(message::kSize, 0, packClientSize(640, 48));
        tickAt(0);
        std::string text = threeSpheres();
        text.replace(text.find("Version.Minor=1;"), 16, "Version.Minor=" + lead + value + "}");
        writeFile("scene.txt", text);
        ::testing::internal::CaptureStderr();
        key(kKeyF5);
        // A file this large loads beside the frames: ticks until it is taken.
        uint32_t t = 16;
        tickAt(t);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (shellState().backgroundLoad && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tickAt(t += 16);
        }
        ::testing::internal::GetCapturedStderr();
        const std::string line = shellState().loadError;
        EXPECT_EQ(line.rfind("scene.txt:1: error: the value of Version.Minor ", 0), 0u)
            << line.substr(0, 80);
        EXPECT_LE(line.size(), 400u);
        EXPECT_TRUE(wholeCharacters(line)) << lead;

        nullPlatform().texts.clear();
        nullPlatform().shown.clear();
        send(message::kPaint);
        ASSERT_EQ(nullPlatform().texts.size(), 2u);
        EXPECT_EQ(nullPlatform().texts[1], line);
        const std::string shown = nullPlatform().shown[1];
        EXPECT_LE(shown.size() * size_t(nullPlatform().charWidth), 640u) << shown;
        EXPECT_TRUE(wholeCharacters(shown)) << lead;
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        EXPECT_EQ(line.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
    }
}

TEST_F(EditingLoopTest, SavesThatGoOnAreLoadedAfterAWhileAllTheSame) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(true), nullptr);
    uint32_t t = 1000;
    for (; shellState().reloads == 0 && t < 2000; t += 16) {
        writeFile("scene.txt", threeSpheres());
        tickAt(t);
    }
    EXPECT_EQ(shellState().reloads, 1);
    EXPECT_LE(t - 1000, kSaveLongestMs + 16);
}

// The scene's folder deleted: no reload, and a line below the frame time (and
// once on standard error) says that the window is not watching it, until a
// folder of that name is back; the scene in it is loaded then.
TEST_F(EditingLoopTest, AWatchThatIsDownSaysSoUntilItsFolderIsBack) {
    ASSERT_EQ(mkdir("scenes", 0755), 0);
    writeFile("scenes/scene.txt", threeSpheres());
    ShellOptions options;
    options.watch = true;
    options.sceneFile = "scenes/scene.txt";
    options.sceneGiven = true;
    ASSERT_NE(create(options), nullptr);
    send(message::kSize, 0, packClientSize(64, 48));
    const ShellState& state = shellState();
    tickAt(0);

    // From 6 s on, when the note on the moving spheres has gone.
    ASSERT_EQ(std::system("rm -rf scenes"), 0);
    ::testing::internal::CaptureStderr();
    for (uint32_t t = 6000; t <= 7000; t += 16) tickAt(t);
    const std::string err = ::testing::internal::GetCapturedStderr();
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    const std::string line = "Orbshade: not watching " + std::string(folder) +
                             "/scenes: No such file or directory; retrying";
    EXPECT_EQ(err, line + "\n");
    EXPECT_EQ(state.reloads, 0);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", line}));

    ASSERT_EQ(mkdir("scenes", 0755), 0);
    writeFile("scenes/scene.txt", threeSpheres("0.1,0.9,0.1"));
    for (uint32_t t = 8000; t <= 9000; t += 16) tickAt(t);
    EXPECT_EQ(state.reloads, 1);
    EXPECT_EQ(state.scene->materials[0].diffuse.green, 0.9f);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms"}));
}

TEST_F(EditingLoopTest, F5ReloadsWithoutAWatch) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    EXPECT_EQ(shellState().watch, nullptr);
    for (uint32_t t = 0; t < 5; ++t) tickAt(16 * t);
    writeFile("scene.txt", threeSpheres("0.5"));
    tickAt(100);
    EXPECT_EQ(shellState().reloads, 0);  // saves are not watched
    key(kKeyF5);
    EXPECT_EQ(shellState().reloads, 1);
    EXPECT_EQ(shellState().scene->materials[0].diffuse.green, 0.5f);
    Scene file;
    ASSERT_TRUE(loadSceneFromFile(file, "scene.txt").loaded);
    EXPECT_EQ(centers(*shellState().scene), centers(file));
    // An F5 on a file that is gone keeps the scene and says so.
    ASSERT_EQ(std::remove("scene.txt"), 0);
    ::testing::internal::CaptureStderr();
    key(kKeyF5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Orbshade: cannot open scene.txt: No such file or directory (in " +
                       std::string(testFolder()) + ")\n");
    EXPECT_EQ(shellState().scene->spheres.size(), 3u);
}

// Thousands of reloads, good and failed in turn, take no more memory than the
// first few hundred.
TEST_F(EditingLoopTest, MemoryStaysBoundedOverThousandsOfReloads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer holds freed memory back; its leak check covers this build";
#endif
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    writeFile("good.txt", threeSpheres());
    writeFile("bad.txt", kBroken);
    const auto reloadMany = [&](int count) {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(std::rename(i % 2 ? "good.txt" : "bad.txt", "scene.txt"), 0);
            key(kKeyF5);
            writeFile(i % 2 ? "good.txt" : "bad.txt", i % 2 ? threeSpheres() : kBroken);
        }
        ::testing::internal::GetCapturedStderr();
    };
    reloadMany(300);
    const uint64_t before = mappedBytes();
    reloadMany(3000);
    EXPECT_EQ(shellState().reloads, 3300);
    EXPECT_LT(mappedBytes(), before + (256u << 10));
}

// A FIFO renamed over the scene is refused at once, by a save and by F5
// alike, without a read that would wait for a writer: the scene and its frame
// stay, with the cause over them.
TEST_F(EditingLoopTest, AFifoInPlaceOfTheSceneIsRefusedAtOnce) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(true), nullptr);
    key(kKeySpace);
    tickAt(0);
    const std::vector<Pixel> good = frame();
    ASSERT_EQ(mkfifo("scene.fifo", 0600), 0);
    ASSERT_EQ(std::rename("scene.fifo", "scene.txt"), 0);
    std::string err;
    expectReturnsPromptly("scene.txt", [&] {
        ::testing::internal::CaptureStderr();
        for (uint32_t t = 1000; t <= 1400; t += 16) tickAt(t);
        key(kKeyF5);
        err = ::testing::internal::GetCapturedStderr();
    });
    const std::string line =
        "Orbshade: scene.txt is not a regular file (in " + std::string(testFolder()) + ")";
    EXPECT_EQ(err, line + "\n" + line + "\n");
    EXPECT_EQ(shellState().reloads, 2);
    EXPECT_EQ(shellState().scene->spheres.size(), 3u);
    tickAt(1500);
    EXPECT_EQ(frame(), good);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "paused", line}));
}

namespace {

// The time that `work` takes.
template <typename Work>
std::chrono::milliseconds timeOf(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

}  // namespace

// A file too large to load between two frames loads beside them: the frames
// go on with the scene before it, which it replaces at the first tick after
// it has finished; a reload asked for meanwhile follows it.
TEST_F(EditingLoopTest, ALargeSceneLoadsBesideTheFrames) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    key(kKeySpace);
    tickAt(0);
    const std::vector<Pixel> before = frame();
    writeFile("scene.txt", threeSpheres("0.1,0.9,0.1") + "//" +
                               std::string(size_t{2} * kLoadAtOnceBytes, 'x'));
    const ShellState& state = shellState();
    key(kKeyF5);
    ASSERT_NE(state.backgroundLoad, nullptr);
    EXPECT_EQ(state.reloads, 1);
    key(kKeyF5);
    EXPECT_EQ(state.reloads, 1);  // one load at a time
    tickAt(16);
    EXPECT_EQ(frame(), before);  // rendered before the tick looks at the load
    uint32_t t = 32;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((state.backgroundLoad || state.reloads < 2) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tickAt(t += 16);
    }
    EXPECT_EQ(state.backgroundLoad, nullptr);
    EXPECT_EQ(state.reloads, 2);
    EXPECT_EQ(state.scene->materials[0].diffuse.green, 0.9f);
    EXPECT_EQ(state.loadError, "");
    tickAt(t += 16);
    EXPECT_EQ(frame(), renderedFile("scene.txt", 64, 48));
}

// While a file of a second's reading loads, keys and ticks are answered, and
// the end of the program stops the load instead of waiting for it.
TEST_F(EditingLoopTest, ALongLoadKeepsNoKeyWaiting) {
    writeFile("scene.txt", threeSpheres());
    ASSERT_NE(createAt64x48(false), nullptr);
    // The scene, then a comment to the end of a sparse file of the largest size.
    writeFile("scene.txt", threeSpheres() + "//");
    ASSERT_EQ(truncate("scene.txt", kMaxSceneFileBytes), 0);
    const ShellState& state = shellState();
    const auto answer = std::chrono::milliseconds(250);
    EXPECT_LT(timeOf([&] { key(kKeyF5); }), answer);
    ASSERT_NE(state.backgroundLoad, nullptr);
    EXPECT_LT(timeOf([&] { tickAt(16); }), answer);
    EXPECT_LT(timeOf([&] { key('Q'); }), answer);
    EXPECT_NE(
        std::find(nullPlatform().calls.begin(), nullPlatform().calls.end(), "requestClose"),
        nullPlatform().calls.end());
    ASSERT_FALSE(state.backgroundLoad->finished());
    EXPECT_LT(timeOf([&] { stopLoading(shellState()); }), answer);
    EXPECT_EQ(state.backgroundLoad, nullptr);
    EXPECT_EQ(state.scene->spheres.size(), 3u);
}

// A save that empties the file or writes it halfway, then writes it whole a
// while later: the load that read it halfway is retried, and its error never
// shows.
TEST_F(EditingLoopTest, AHalfWrittenSaveShowsNoError) {
    struct Case {
        const char* what;
        std::string first;
        uint32_t wholeAfterMs;
    };
    const std::string whole = threeSpheres("0.1,0.9,0.1");
    const Case cases[] = {
        {"emptied, written 150 ms later", "", 150},
        {"cut in a section, written 150 ms later", whole.substr(0, whole.size() / 2), 150},
        {"emptied, written just within the settle time", "", kReloadSettleMs - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        writeFile("scene.txt", threeSpheres());
        ASSERT_NE(createAt64x48(true), nullptr);
        const ShellState& state = shellState();
        ::testing::internal::CaptureStderr();
        bool written = false;
        for (uint32_t t = 1000; t <= 2000; t += 16) {
            if (t == 1000) writeFile("scene.txt", c.first);
            if (!written && t >= 1000 + c.wholeAfterMs) {
                writeFile("scene.txt", whole);
                written = true;
            }
            tickAt(t);
            EXPECT_EQ(state.loadError, "") << t;
            EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"}) << t;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(state.reloads, 2);  // the half-written file, then the whole one
        EXPECT_EQ(state.scene->materials[0].diffuse.green, 0.9f);
        TearDown();
    }
}

// A save that does not load and is not followed by another: its error is
// drawn and printed, once, within half a second of the save, as it is for a
// file too large to load between two frames.
TEST_F(EditingLoopTest, AFailedSaveShowsItsErrorWithinHalfASecond) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a sphere short", kBroken},
        {"emptied", ""},
        {"a large file a sphere short",
         kBroken + std::string("//") + std::string(size_t{2} * kLoadAtOnceBytes, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        writeFile("scene.txt", threeSpheres());
        ASSERT_NE(createAt64x48(true), nullptr);
        const ShellState& state = shellState();
        ::testing::internal::CaptureStderr();
        writeFile("scene.txt", c.text);
        uint32_t t = 1000;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (; state.loadError.empty() && t <= 3000; t += 16) {
            // A large file's load takes its own time; the ticks wait for it.
            while (state.backgroundLoad && !state.backgroundLoad->finished() &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tickAt(t);
        }
        EXPECT_LE(t - 16 - 1000, 500u);
        const std::string line = state.loadError;
        EXPECT_NE(line, "");
        EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", line}));
        for (; t <= 3000; t += 16) tickAt(t);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n");
        EXPECT_EQ(state.reloads, 1);
        EXPECT_EQ(state.scene->spheres.size(), 3u);
        TearDown();
    }
}

namespace {

// Two spheres, which stay where the file has them.
std::string twoSpheres(const char* diffuse = "0.8,0.3,0.2") {
    return std::string(
               "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;"
               "NumberOfMaterials=1;NumberOfSpheres=2;NumberOfLights=1;}") +
           "Material0{Diffuse=" + diffuse +
           ";Specular=1;Power=20;}Light0{Position=0,0,-300;Intensity=1;}"
           "Sphere0{Center=10,20.5,0;Size=9;}Sphere1{Center=40,20.5,0;Size=12;}";
}

class RestingWindowTest : public EditingLoopTest {
protected:
    // The window as `orbshade [--watch] [--paused] scene.txt` at 64 x 48, or
    // as `orbshade` when `given` is false.
    void open(bool given, bool watch = false, bool paused = false) {
        ShellOptions options;
        options.sceneGiven = given;
        options.watch = watch;
        options.paused = paused;
        ASSERT_NE(create(options), nullptr);
        send(message::kSize, 0, packClientSize(64, 48));
    }
    static int64_t rendered() { return shellState().framesRendered; }
    static size_t invalidations() {
        return size_t(std::count_if(
            nullPlatform().calls.begin(), nullPlatform().calls.end(),
            [](const std::string& call) { return call.rfind("invalidate", 0) == 0; }));
    }
    // The file rendered afresh at the window's render size and view.
    static std::vector<Pixel> freshFrame() {
        const ShellState& state = shellState();
        return renderedFile("scene.txt", state.renderWidth, state.renderHeight, state.viewX,
                            state.viewY);
    }
};

}  // namespace

// A still scene given renders once; then ticks render and repaint nothing
// until something changes what the frame shows, and then render exactly one
// frame, the one that a fresh render gives.
TEST_F(RestingWindowTest, AStillGivenSceneRendersOnlyWhenItsFrameWouldChange) {
    uint32_t at = 16;
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a pan", [&] { key(kKeyRight, true); }},
        {"back home", [&] { key(kKeyHome); }},
        {"R", [&] { key('R'); }},
        {"Space", [&] { key(kKeySpace); }},
        {"a new size", [&] { send(message::kSize, 0, packClientSize(50, 30)); }},
        {"F5", [&] { key(kKeyF5); }},
        {"a save seen by the watch",
         [&] {
             writeFile("scene.txt", twoSpheres("0.2,0.2,0.9"));
             for (const uint32_t end = at + 500; at < end; at += 16) tickAt(at);
         }},
    };
    writeFile("scene.txt", twoSpheres());
    open(true, true);
    tickAt(0);
    EXPECT_EQ(rendered(), 1);
    EXPECT_EQ(frame(), freshFrame());
    for (const Change& change : changes) {
        const int64_t before = rendered();
        nullPlatform().calls.clear();
        for (int i = 0; i < 5; ++i, at += 16) tickAt(at);
        EXPECT_EQ(rendered(), before) << "resting before " << change.name;
        EXPECT_EQ(invalidations(), 0u) << "resting before " << change.name;
        // A paint meanwhile presents the last frame as it is.
        nullPlatform().frames.clear();
        send(message::kPaint);
        ASSERT_EQ(nullPlatform().frames.size(), 1u);
        EXPECT_EQ(nullPlatform().frames[0].width, shellState().renderWidth) << change.name;
        EXPECT_FALSE(nullPlatform().frames[0].pixels.empty()) << change.name;

        change.make();
        for (int i = 0; i < 5; ++i, at += 16) tickAt(at);
        EXPECT_EQ(rendered(), before + 1) << change.name;
        EXPECT_EQ(frame(), freshFrame()) << change.name;
    }
    EXPECT_EQ(shellState().reloads, 2);
}

// The motion keeps a given scene of three spheres rendering on every tick;
// paused, it rests, and resumed it renders on every tick again.
TEST_F(RestingWindowTest, MovingSpheresRenderEveryTickUntilPaused) {
    writeFile("scene.txt", threeSpheres());
    open(true);
    for (uint32_t at = 0; at < 160; at += 16) tickAt(at);
    EXPECT_EQ(rendered(), 10);
    key(kKeySpace);
    for (uint32_t at = 160; at < 320; at += 16) tickAt(at);
    EXPECT_EQ(rendered(), 11);  // the paused frame, once
    Scene moved;
    ASSERT_TRUE(loadSceneFromFile(moved, "scene.txt").loaded);
    for (int i = 0; i < 10; ++i) moveSpheres(moved);
    moved.width = 64;
    moved.height = 48;
    std::vector<Pixel> expected(64 * 48);
    renderFrame(moved, expected.data());
    EXPECT_EQ(frame(), expected);
    key(kKeySpace);
    for (uint32_t at = 320; at < 480; at += 16) tickAt(at);
    EXPECT_EQ(rendered(), 21);
}

// Without a SCENE the window renders and repaints on every tick, still or not.
TEST_F(RestingWindowTest, WithoutAGivenSceneEveryTickRenders) {
    for (const std::string& text : {twoSpheres(), threeSpheres()}) {
        SetUp();
        writeFile("scene.txt", text);
        open(false);
        key(kKeySpace);
        nullPlatform().calls.clear();
        for (uint32_t at = 0; at < 160; at += 16) tickAt(at);
        EXPECT_EQ(rendered(), 10);
        EXPECT_EQ(invalidations(), 10u);
    }
}

TEST(ShellOptions, PausedAsksForAScene) {
    struct Case {
        std::vector<const char*> arguments;
        int status;
        bool paused;
    };
    for (const Case& c : {Case{{"--paused", "x.txt"}, -1, true}, Case{{"x.txt"}, -1, false},
                          Case{{"--paused"}, 2, true}}) {
        std::vector<const char*> argv{"orbshade"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ShellOptions options;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(parseShellOptions(int(argv.size()), argv.data(), options), c.status);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(options.paused, c.paused) << argv.back();
        if (c.status == 2)
            EXPECT_EQ(
                err, std::string("orbshade: --paused asks for a SCENE\n") + shellText::kUsage);
        else
            EXPECT_EQ(err, "");
    }
}

// --paused: the spheres stay over the ticks, with "paused" shown, until Space.
TEST_F(RestingWindowTest, PausedStartsWithTheMotionPaused) {
    writeFile("scene.txt", threeSpheres());
    open(true, false, true);
    const auto file = centers(*shellState().scene);
    for (uint32_t at = 0; at < 160; at += 16) tickAt(at);
    EXPECT_EQ(centers(*shellState().scene), file);
    EXPECT_EQ(frame(), freshFrame());
    EXPECT_EQ(paintedTexts(),
              (std::vector<std::string>{"0 ms", "paused", shellText::kThreeSpheresMove}));
    key(kKeySpace);
    tickAt(160);
    EXPECT_NE(centers(*shellState().scene), file);
}

// The note on the motion: for a given scene of three spheres, for its first
// five seconds; for no other scene, and never without a SCENE.
TEST_F(RestingWindowTest, AGivenSceneOfThreeSpheresSaysTheyMoveAtFirst) {
    struct Case {
        std::string text;
        bool given;
        bool note;
    };
    for (const Case& c : {Case{threeSpheres(), true, true}, Case{twoSpheres(), true, false},
                          Case{threeSpheres(), false, false}}) {
        SetUp();
        writeFile("scene.txt", c.text);
        open(c.given);
        std::vector<std::string> first{"0 ms"};
        if (c.note) first.push_back(shellText::kThreeSpheresMove);
        for (uint32_t at : {0u, 2500u, 4999u}) {
            tickAt(at);
            EXPECT_EQ(paintedTexts(), first) << at << " " << c.given << c.note;
        }
        tickAt(5000);
        EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"}) << c.given << c.note;
    }
}

// Resting, a notice that runs out is taken away by a repaint alone.
TEST_F(RestingWindowTest, ANoticeThatEndsWhileRestingIsRepaintedAway) {
    writeFile("scene.txt", twoSpheres());
    open(true);
    tickAt(0);
    ::testing::internal::CaptureStdout();
    key('S');
    ::testing::internal::GetCapturedStdout();
    tickAt(16);  // the key's frame
    const int64_t frames = rendered();
    nullPlatform().calls.clear();
    tickAt(1000);
    EXPECT_EQ(invalidations(), 0u);
    tickAt(3016);
    EXPECT_EQ(invalidations(), 1u);
    EXPECT_EQ(rendered(), frames);
    EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"});
}

// A given scene that loads with warnings shows how many and the first below
// the frame time, all of them on standard error, until the next load: a save
// with others shows those, a failed one its error alone. Notes (a plane seen
// only in reflections, three spheres that move) are not counted, and a window
// without a SCENE shows none of it.
TEST_F(RestingWindowTest, AGivenSceneShowsItsWarningsUntilTheNextLoad) {
    const std::string head =
        "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;"
        "NumberOfMaterials=1;NumberOfSpheres=2;NumberOfLights=1;NumberOfPlanes=1;}\n";
    const std::string body =
        "Light0{Position=0,0,-300;Intensity=1;}\n"
        "Sphere0{Center=10,20.5,0;Size=9;}\nSphere1{Center=40,20.5,0;Size=12;}\n"
        "Plane0{Normal=0,-1,0;Center=0,40,0;}\n";
    const std::string twoWarnings = head + "Material0{Colour=1,0,0;\nPowr=20;}\n" + body;
    const std::string colour =
        "scene.txt:2: warning: unknown key Colour in Material0 is ignored: did you mean "
        "Diffuse?";
    const std::string power =
        "scene.txt:3: warning: unknown key Powr in Material0 is ignored: did you mean Power?";
    writeFile("scene.txt", twoWarnings);
    ::testing::internal::CaptureStderr();
    open(true, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), colour + "\n" + power + "\n");
    tickAt(0);
    EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"0 ms", "2 warnings", colour}));

    // Saved with one warning, then broken, then clean.
    const std::string oneWarning = head + "Material0{Diffuse=1,0,0;\nPowr=20;}\n" + body;
    const std::string clean = head + "Material0{Diffuse=1,0,0;\nPower=20;}\n" + body;
    struct Save {
        std::string text;
        std::string err;
        std::vector<std::string> texts;
    };
    uint32_t at = 1000;
    for (const Save& save : {
             Save{oneWarning, power + "\n", {"0 ms", "1 warning", power}},
             Save{kBroken,
                  "scene.txt:2: error: Sphere2 is missing: NumberOfSpheres = 3 asks for "
                  "Sphere0 to Sphere2\n",
                  {"0 ms",
                   "scene.txt:2: error: Sphere2 is missing: NumberOfSpheres = 3 asks for "
                   "Sphere0 to Sphere2"}},
             Save{clean, "", {"0 ms"}},
         }) {
        writeFile("scene.txt", save.text);
        ::testing::internal::CaptureStderr();
        for (const uint32_t end = at + 1000; at < end; at += 16) tickAt(at);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), save.err);
        EXPECT_EQ(paintedTexts(), save.texts);
    }

    TearDown();
    SetUp();
    writeFile("scene.txt", twoWarnings);
    ::testing::internal::CaptureStderr();
    open(false, true);
    tickAt(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"});
}

// Watched, a scene that does not load (missing, or broken after its size)
// opens a window all the same: at the size the file gives, else 640 x 480,
// black under the error, rendering nothing; its first good load (a save, or
// F5) takes the scene's size and begins the frames.
TEST_F(RestingWindowTest, AWatchedSceneThatDoesNotLoadOpensBlackUnderItsError) {
    const std::string folder = testFolder();
    struct Case {
        const char* text;  // null: no file
        std::string out;
        std::string error;
        const char* size;
        bool byF5;
    };
    for (const Case& c : {
             Case{nullptr, "Mal formed Scene file : No Scene section.\n",
                  "Orbshade: cannot open scene.txt: No such file or directory (in " + folder +
                      ")",
                  "640 480", false},
             Case{kBroken, "Mal formed Scene file : Missing Sphere section.\n",
                  "scene.txt:2: error: Sphere2 is missing: NumberOfSpheres = 3 asks for "
                  "Sphere0 to Sphere2",
                  "64 48", true},
         }) {
        SetUp();
        if (c.text != nullptr) writeFile("scene.txt", c.text);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        open(true, true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error + "\n");
        EXPECT_EQ(std::count(nullPlatform().calls.begin(), nullPlatform().calls.end(),
                             std::string("setClientSize ") + c.size),
                  1)
            << c.size;
        for (uint32_t at = 0; at < 160; at += 16) tickAt(at);
        EXPECT_EQ(rendered(), 0);
        nullPlatform().calls.clear();
        EXPECT_EQ(paintedTexts(), (std::vector<std::string>{"", c.error}));
        EXPECT_EQ(nullPlatform().calls[1], "present 64x48 black");

        // Saved right at 32 x 24: the window takes that size, and renders.
        std::string good = twoSpheres();
        good.replace(good.find("Image.Width=64;Image.Height=48"), 30,
                     "Image.Width=32;Image.Height=24");
        writeFile("scene.txt", good);
        nullPlatform().calls.clear();
        if (c.byF5) {
            stopWatchingSceneFile(shellState());
            key(kKeyF5);
        }
        for (uint32_t at = 1000; at < 1200; at += 16) tickAt(at);
        EXPECT_EQ(std::count(nullPlatform().calls.begin(), nullPlatform().calls.end(),
                             std::string("setClientSize 32 24")),
                  1);
        send(message::kSize, 0, packClientSize(32, 24));
        tickAt(1200);
        EXPECT_GT(rendered(), 0);
        EXPECT_EQ(shellState().frameWidth, 32);
        EXPECT_EQ(frame(), freshFrame());
        EXPECT_EQ(paintedTexts(), std::vector<std::string>{"0 ms"});
        TearDown();
    }
}
