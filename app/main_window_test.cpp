#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "frame/frame_renderer.h"
#include "math/float_bits.h"
#include "platform/null_platform.h"
#include "render/sphere_motion.h"
#include "scenefile/scene_loader.h"

namespace {

// The Scene block stays open here; sceneWithSpheres adds the three counts and the closing brace.
// The 64x48 image differs from the first client size of 640x480, so a test can tell which of the
// two is in force.
const char* kHeader = "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;";
const char* kMaterialAndLight =
    "Material0{Diffuse=0.8,0.3,0.2;Specular=1;Power=20;}Light0{Position=0,0,-300;Intensity=1;"
    "}";

std::string sceneWithSpheres(int count) {
    std::string text = std::string(kHeader) + "NumberOfMaterials=1;NumberOfLights=1;" +
                       "NumberOfSpheres=" + std::to_string(count) + ";}" + kMaterialAndLight;
    // Four spheres get the x centers 10, 25, 40 and 55. The number of blocks must equal
    // NumberOfSpheres written above.
    for (int i = 0; i < count; ++i) {
        text += "Sphere" + std::to_string(i) + "{Center=" + std::to_string(10 + 15 * i) +
                ",20.5,0;Size=9;}";
    }
    return text;
}

// The scene in scene.txt as the shell renders it in a client area of this size.
Scene loadedSceneAt(int32_t width, int32_t height) {
    // Reads the current folder's scene.txt, so it gives the scene of the latest writeScene, with
    // the spheres where the file has them and not where ticks have moved them.
    Scene scene;
    EXPECT_TRUE(loadScene(scene));
    scene.width = width;
    scene.height = height;
    return scene;
}

std::vector<Pixel> renderedPixels(const Scene& scene) {
    // Each factor is widened before the product, which therefore cannot overflow 32 bits. A 0x0
    // scene gives an empty vector, whose data() may be null.
    std::vector<Pixel> pixels(size_t(scene.width) * size_t(scene.height));
    renderFrame(scene, pixels.data());
    return pixels;
}

// Compared as bits: the shell must give the very floats that the motion gives.
std::array<uint32_t, 3> centerBits(const Sphere& sphere) {
    return {floatBits(sphere.center.x), floatBits(sphere.center.y),
            floatBits(sphere.center.z)};
}

// The tests of one process share a folder of their own, made on first use and
// removed when the process exits (also when a death test's child exits early).
const char* testFolder() {
    // A writable array is needed because mkdtemp replaces the six X characters in place.
    static char folder[] = "/tmp/orbshade_shell_XXXXXX";  // outlives the exit handler
    static const bool made = [] {
        if (mkdtemp(folder) == nullptr) std::abort();
        // The file goes first, since rmdir removes only an empty folder. The lambda needs no
        // capture because `folder` is static.
        std::atexit([] {
            std::remove((std::string(folder) + "/scene.txt").c_str());
            rmdir(folder);
        });
        return true;
    }();
    (void)made;
    return folder;
}

// Each test runs with its own scene.txt, on a fresh null platform and fresh
// shell state.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void reset() {
        // A failed chdir leaves reset at once, so no scene.txt of some other folder is removed by
        // the next line.
        ASSERT_EQ(chdir(testFolder()), 0);
        std::remove("scene.txt");
        resetNullPlatform();
        // The buffer must be freed before the state is replaced, or its only pointer would be
        // lost. A null pointer is fine for free when no window was created.
        std::free(shellState().pixelBuffer);
        shellState() = ShellState{};
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything loads it.
    void writeScene(const std::string& text) { std::ofstream("scene.txt") << text; }

    // Creates the window as the entry does: the creation and first size messages.
    WindowHandle create(const std::string& text) {
        // The file has to exist before the window does, since creation loads it. The procedure is
        // set by hand because runShell, which registers the class, is bypassed here.
        writeScene(text);
        nullPlatform().procedure = mainWindowProc;
        return platformCreateWindow(shellText::kName, shellText::kName,
                                    windowStyle::kOverlappedWindow);
    }
    int64_t send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        return mainWindowProc(nullWindow(), message, wParam, lParam);
    }
    static std::vector<std::string> callsStartingWith(const std::string& prefix) {
        std::vector<std::string> found;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        for (const std::string& call : nullPlatform().calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
};

}  // namespace

TEST_F(ShellTest, CreationLoadsTheSceneSizesTheBufferByTheMonitorAndStartsTheTimer) {
    nullPlatform().monitor = {-100, 0, 1180, 1024};
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    const ShellState& state = shellState();
    EXPECT_EQ(state.scene->spheres.size(), 2u);
    EXPECT_EQ(state.monitorWidth, 1280);
    EXPECT_EQ(state.monitorHeight, 1024);
    EXPECT_EQ(state.pixelCapacity, 1280 * 1024);
    EXPECT_EQ(callsStartingWith("setTimer"), std::vector<std::string>{"setTimer 1 16"});
    // The first size message gives the render size; the scene keeps the file's.
    EXPECT_EQ(state.renderWidth, 640);
    EXPECT_EQ(state.renderHeight, 480);
    EXPECT_EQ(state.scene->width, 64);
    EXPECT_EQ(state.scene->height, 48);
}

// A size message sets the size of all that follows: the text box of the next
// paint, then the next tick's frame and repainted area, and what the paint
// after that shows. The kind of change (restored, minimized, maximized) does
// not matter.
TEST_F(ShellTest, SizeMessagesSetTheSizeThatTicksRenderAndPaintsShow) {
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    struct Case {
        uint64_t kind;
        int32_t width, height;
    };
    // 65535 is the largest value of 16 bits; a width or height read as a signed 16-bit number
    // would come out as -1.
    for (const Case& c :
         {Case{0, 300, 200}, Case{1, 0, 0}, Case{2, 65535, 1}, Case{0, 1, 65535}}) {
        const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
        const std::string present = "present " + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + (c.width == 0 ? " black" : "");
        EXPECT_EQ(send(message::kSize, c.kind, packClientSize(c.width, c.height)), 0);
        nullPlatform().calls.clear();
        // This paint comes before any tick at the new size, so it shows that the text box follows
        // the size message and does not wait for a frame.
        send(message::kPaint);
        EXPECT_EQ(callsStartingWith("drawText"),
                  std::vector<std::string>{"drawText 0 0 " + size})
            << size;

        nullPlatform().calls.clear();
        nullPlatform().frames.clear();
        send(message::kTimer, 1);
        send(message::kPaint);
        // The whole list is compared, so an extra call or another order fails as well.
        EXPECT_EQ(nullPlatform().calls,
                  (std::vector<std::string>{"invalidate 0 0 " + size, "beginPaint", present,
                                            "drawText 0 0 " + size, "endPaint"}));
        ASSERT_EQ(nullPlatform().frames.size(), 1u);
        // The ticks of earlier cases do not disturb this comparison: a scene of two spheres does
        // not move, so a fresh load still matches.
        EXPECT_EQ(nullPlatform().frames[0].pixels,
                  renderedPixels(loadedSceneAt(c.width, c.height)))
            << size;
    }
}

TEST_F(ShellTest, EscapeSwapsTheStyleAndPlacesTheWindowOnEveryPress) {
    nullPlatform().monitor = {0, 0, 800, 600};
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    platformShowWindow(nullWindow(), 1);
    const uint32_t framed = nullPlatform().style;
    const uint32_t borderless = windowStyle::kChild | windowStyle::kVisible;
    for (int press = 1; press <= 3; ++press) {
        EXPECT_EQ(send(message::kKeyDown, kKeyEscape), 0);
        EXPECT_EQ(nullPlatform().style, press % 2 ? borderless : framed) << press;
        EXPECT_EQ(shellState().storedStyle, press % 2 ? framed : borderless) << press;
        EXPECT_EQ(callsStartingWith("setWindowPosTopmost").size(), size_t(press));
        EXPECT_EQ(callsStartingWith("setWindowPosTopmost").back(),
                  "setWindowPosTopmost 0 0 800 600");
    }
    EXPECT_EQ(shellState().renderWidth, 800);  // the placement's size message
}

// Keys without a use change nothing that one with a use would: no platform
// call, the style, the pause, the view and the spheres (moved and panned first,
// so that a restart or Home would show) all stay.
TEST_F(ShellTest, OtherKeysDoNothing) {
    ASSERT_NE(create(sceneWithSpheres(3)), nullptr);
    send(message::kSize, 0, packClientSize(8, 8));
    send(message::kTimer, 1);
    send(message::kKeyDown, kKeyRight);
    send(message::kKeyDown, kKeyDown);
    const ShellState& state = shellState();
    const Scene before = *state.scene;
    ASSERT_NE(centerBits(before.spheres[0]), centerBits(state.fileSpheres[0]));
    const size_t callsBefore = nullPlatform().calls.size();
    for (uint64_t key : {0x0Dull, 0x41ull, 0x1Aull, 0x1Cull, 0x11Bull})
        EXPECT_EQ(send(message::kKeyDown, key), 0);
    EXPECT_EQ(nullPlatform().calls.size(), callsBefore);
    EXPECT_EQ(state.storedStyle, windowStyle::kChild | windowStyle::kVisible);
    EXPECT_FALSE(state.paused);
    EXPECT_EQ(state.viewX, 16);
    EXPECT_EQ(state.viewY, 16);
    for (size_t i = 0; i < before.spheres.size(); ++i)
        EXPECT_EQ(centerBits(state.scene->spheres[i]), centerBits(before.spheres[i])) << i;
    EXPECT_TRUE(state.notice.empty());
}

TEST_F(ShellTest, TicksRenderFirstThenMoveExactlyThreeSpheres) {
    // The counts lie just below, at and just above three. Each round needs a new window on fresh
    // state, hence the reset inside the loop.
    for (int count : {2, 3, 4}) {
        reset();
        ASSERT_NE(create(sceneWithSpheres(count)), nullptr);
        send(message::kSize, 0, packClientSize(64, 48));
        Scene expected = loadedSceneAt(64, 48);
        for (int tick = 0; tick < 5; ++tick) {
            // `expected` runs in step with the shell: rendered before the tick, moved after it. If
            // the shell moved first, its frame would be one step ahead of this reference.
            const std::vector<Pixel> reference = renderedPixels(expected);
            EXPECT_EQ(send(message::kTimer, 1), 0);
            // The frame shows the scene as it stood before this tick's move.
            ASSERT_TRUE(
                std::equal(reference.begin(), reference.end(), shellState().pixelBuffer))
                << count << " spheres, tick " << tick;
            moveSpheres(expected);
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(centerBits(shellState().scene->spheres[i]),
                      centerBits(expected.spheres[i]))
                << count << " spheres, sphere " << i;
        }
        // The loop above uses moveSpheres on both sides and would miss an error in it, so these
        // values are worked out by hand: 10 + 5 * 2 = 20 and 20.5 - 5 * 2 = 10.5.
        if (count == 3) {  // five moves by 2 from 10 and from 20.5
            EXPECT_EQ(floatBits(shellState().scene->spheres[0].center.x), floatBits(20.0f));
            EXPECT_EQ(floatBits(shellState().scene->spheres[1].center.y), floatBits(10.5f));
        }
        EXPECT_EQ(callsStartingWith("invalidate").back(), "invalidate 0 0 64 48");
    }
}

TEST_F(ShellTest, TimeTextIsTheMeasuredSpan) {
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    send(message::kSize, 0, packClientSize(8, 8));
    struct Case {
        uint32_t start, end;
        const char* text;
    };
    // The span is an unsigned difference printed as a signed number. From 0xFFFFFFF0 to 0x10 the
    // count wraps and the difference is still 0x20, or 32; a span of 0x80000000 has the sign bit
    // set and prints as -2147483648.
    for (const Case& c :
         {Case{100, 117, "17 ms"}, Case{5, 5, "0 ms"}, Case{0xFFFFFFF0u, 0x10u, "32 ms"},
          Case{0, 0x80000000u, "-2147483648 ms"}}) {
        // The null platform hands these two readings to the tick: the first begins the span, the
        // second ends it.
        nullPlatform().ticks = {c.start, c.end};
        send(message::kTimer, 1);
        EXPECT_STREQ(shellState().timeText, c.text);
    }
    // A minimized window renders nothing and still times the tick.
    send(message::kSize, 1, packClientSize(0, 0));
    nullPlatform().ticks = {7, 9};
    send(message::kTimer, 1);
    EXPECT_STREQ(shellState().timeText, "2 ms");
}

TEST_F(ShellTest, PaintPresentsTheFrameThenDrawsTheText) {
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    send(message::kSize, 0, packClientSize(32, 24));
    nullPlatform().ticks = {10, 13};
    send(message::kTimer, 1);
    // Cleared after the tick, so that the lists compared below hold the paint's calls alone.
    nullPlatform().calls.clear();
    nullPlatform().frames.clear();
    EXPECT_EQ(send(message::kPaint), 0);
    EXPECT_EQ(nullPlatform().calls,
              (std::vector<std::string>{"beginPaint", "present 32x24", "drawText 0 0 32 24",
                                        "endPaint"}));
    ASSERT_EQ(nullPlatform().frames.size(), 1u);
    EXPECT_EQ(nullPlatform().frames[0].pixels.size(), 32u * 24u);
    // The buffer has room for more than one 32x24 frame, so the comparison runs over the frame's
    // 768 pixels and not over the capacity.
    EXPECT_TRUE(std::equal(nullPlatform().frames[0].pixels.begin(),
                           nullPlatform().frames[0].pixels.end(), shellState().pixelBuffer));
    EXPECT_EQ(nullPlatform().texts.back(), "3 ms");
}

TEST_F(ShellTest, FirstPaintShowsBlackAndAnEmptyText) {
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    send(message::kPaint);
    // No tick has rendered yet. The area has the size of the first size message, not the 64x48 of
    // the file.
    EXPECT_EQ(callsStartingWith("present"), std::vector<std::string>{"present 640x480 black"});
    EXPECT_EQ(nullPlatform().texts.back(), "");
}

// Until the next frame, a paint shows the last one at its own size, its rows
// read with their own length, as far as the client area reaches: the frame cut
// to the client size, and black beyond it.
TEST_F(ShellTest, PaintAfterAResizeShowsTheLastFrameAtItsOwnSize) {
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    send(message::kSize, 0, packClientSize(32, 24));
    send(message::kTimer, 1);
    const std::vector<Pixel> frame(shellState().pixelBuffer,
                                   shellState().pixelBuffer + 32 * 24);
    struct Case {
        int width, height;
        std::vector<std::string> calls;
    };
    for (const Case& c : {
             Case{40, 30, {"present 32x24", "fillBlack 32 0 40 30", "fillBlack 0 24 32 30"}},
             Case{20, 30, {"present 20x24", "fillBlack 0 24 20 30"}},
             Case{16, 12, {"present 16x12"}},
             Case{0, 0, {"present 0x0"}},
         }) {
        send(message::kSize, 0, packClientSize(c.width, c.height));
        nullPlatform().calls.clear();
        nullPlatform().frames.clear();
        send(message::kPaint);
        std::vector<std::string> drawn = callsStartingWith("present");
        for (const std::string& fill : callsStartingWith("fillBlack")) drawn.push_back(fill);
        EXPECT_EQ(drawn, c.calls) << c.width << "x" << c.height;
        std::vector<Pixel> visible;
        for (int y = 0; y < std::min(c.height, 24); ++y)
            for (int x = 0; x < std::min(c.width, 32); ++x)
                visible.push_back(frame[y * 32 + x]);
        ASSERT_EQ(nullPlatform().frames.size(), 1u);
        EXPECT_EQ(nullPlatform().frames[0].pixels, visible) << c.width << "x" << c.height;
    }
}

TEST_F(ShellTest, BufferGrowsForAClientAreaBeyondTheMonitor) {
    nullPlatform().monitor = {0, 0, 100, 100};
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    EXPECT_EQ(shellState().pixelCapacity, 640 * 480);  // the first client size did not fit
    send(message::kSize, 0, packClientSize(300, 200));
    // 300 * 200 = 60000 pixels fit in the 307200 already held, so this size needs no further
    // growth.
    EXPECT_GE(shellState().pixelCapacity, 300 * 200);
    send(message::kTimer, 1);
    const std::vector<Pixel> reference = renderedPixels(loadedSceneAt(300, 200));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), shellState().pixelBuffer));
}

// The address space that the process has mapped now.
uint64_t mappedBytes() {
    // The first field of statm is the total virtual size in pages, the quantity that RLIMIT_AS
    // limits.
    unsigned long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs in a child process whose address space may grow by 2 GiB only, so that
// the 16 GiB buffer cannot be had; the child's exit status tells whether every
// step behaved. A first frame starts the OpenMP team before the limit, so that
// no thread needs to be made under it.
bool growthFailureSkipsFramesAndKeepsTheLastOne() {
    mainWindowProc(nullWindow(), message::kSize, 0, packClientSize(64, 48));
    mainWindowProc(nullWindow(), message::kTimer, 1, 0);
    // A tick that renders writes a new time text, so a text that is still empty after a tick
    // proves that the tick was skipped.
    shellState().timeText[0] = '\0';
    const uint64_t allowed = mappedBytes() + (2ull << 30);
    // The hard limit is lowered too, which an ordinary process cannot undo; this is why the
    // function must run in a child.
    const rlimit limit{allowed, allowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    // Two sizes that do not fit; the failure is reported once.
    mainWindowProc(nullWindow(), message::kSize, 0, packClientSize(65535, 65535));
    mainWindowProc(nullWindow(), message::kSize, 0, packClientSize(65535, 65534));
    nullPlatform().ticks = {1, 2};
    mainWindowProc(nullWindow(), message::kTimer, 1, 0);
    const bool skipped = shellState().timeText[0] == '\0';
    // The paint's last six calls are beginPaint, present, the right fill, the bottom fill,
    // drawText and endPaint, so the fourth from the end is the right fill: from x = 64 to 65535
    // over the full height of 65534.
    mainWindowProc(nullWindow(), message::kPaint, 0, 0);
    // The paint shows the last frame that was rendered, at its size.
    const bool black =
        nullPlatform().frames.back().width == 64 &&
        nullPlatform().calls[nullPlatform().calls.size() - 4] == "fillBlack 64 0 65535 65534";
    mainWindowProc(nullWindow(), message::kSize, 0, packClientSize(64, 48));  // fits again
    nullPlatform().ticks = {5, 9};
    mainWindowProc(nullWindow(), message::kTimer, 1, 0);
    // The text "4 ms" is 9 - 5, which shows that rendering resumes once a size fits again.
    return skipped && black && std::string(shellState().timeText) == "4 ms";
}

TEST_F(ShellTest, BufferThatCannotGrowSkipsFramesAndKeepsTheLastOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "an address space limit leaves the sanitizer no room for its shadow memory";
#endif
    // In this style the child starts the program anew and runs this test from its beginning. It
    // thus makes and removes a test folder of its own, and does not inherit a forked copy of the
    // parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(create(sceneWithSpheres(2)), nullptr);
    // The pattern is anchored at both ends and allows one newline, so a second report for the
    // second size would fail the test.
    EXPECT_EXIT(std::exit(growthFailureSkipsFramesAndKeepsTheLastOne() ? 0 : 1),
                ::testing::ExitedWithCode(0), "^malloc failed: [^\n]*\n$");
}

TEST_F(ShellTest, SceneThatDoesNotLoadFailsTheCreationWithTwoMessages) {
    writeScene("Scene{Version.Major=1;}");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runShell(1), 1);
    // The first line gives the loader's cause, the second is the shell's own text, which has no
    // newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Mal formed Scene file : Wrong scene file version.\n"
              "Failure when reading the Scene file");
    EXPECT_TRUE(callsStartingWith("showWindow").empty());
    EXPECT_TRUE(callsStartingWith("setTimer").empty());
}

TEST_F(ShellTest, RegistrationFailureEndsWithStatusOne) {
    // No scene.txt is written, because the run has to end before a window, and with it a scene, is
    // created.
    nullPlatform().registrationSucceeds = false;
    EXPECT_EQ(runShell(1), 1);
    EXPECT_EQ(nullPlatform().texts, std::vector<std::string>{"Program requires Windows NT!"});
    EXPECT_TRUE(callsStartingWith("createWindow").empty());
}

TEST_F(ShellTest, AWholeRunEndsWithStatusZeroOnClose) {
    writeScene(sceneWithSpheres(3));
    // These are the messages that the loop fetches. Creation, the first size and the first paint
    // happen before the loop and are not listed. The close comes last, since it ends the run.
    nullPlatform().queue = {{nullptr, message::kTimer, 1, 0},
                            {nullptr, message::kPaint, 0, 0},
                            {nullptr, message::kKeyDown, kKeyEscape, 0},
                            {nullptr, message::kClose, 0, 0}};
    EXPECT_EQ(runShell(1), 0);
    EXPECT_TRUE(nullPlatform().destroyed);
    const std::vector<std::string>& calls = nullPlatform().calls;
    // A call that was not recorded gets the index calls.size(), so a missing left-hand call fails
    // the comparisons below.
    const auto at = [&calls](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("registerClass"), at("createWindow cf0000"));
    EXPECT_LT(at("setTimer 1 16"), at("showWindow 1"));
    EXPECT_LT(at("showWindow 1"), at("updateWindow"));
    // The close message, 10 in hexadecimal, goes to the default procedure, and the quit with
    // status 0 follows from it.
    EXPECT_LT(at("defaultProc 10"), at("postQuit 0"));
    EXPECT_EQ(nullPlatform().frames.size(), 2u);  // the first paint and the tick's
    // One tick makes one move, 10 + 2 = 12; the paints and the Escape press do not move the
    // spheres.
    EXPECT_EQ(floatBits(shellState().scene->spheres[0].center.x), floatBits(12.0f));
}
