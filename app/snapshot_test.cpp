// Snapshots among other savers in one folder, and the window's process against
// signals and a reader of its lines that has gone.

#include "app/snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/scene_reload.h"
#include "app/shell_state.h"
#include "image/image_writer.h"
#include "platform/null_platform.h"
#include "scenefile/scene_file_fixture.h"

namespace {

namespace fs = std::filesystem;

const char* kOthers = "someone else's";

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string snapshotName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "orbshade-%04d.png", number);
    return name;
}

// The names in the current folder, sorted.
std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
}

bool anyTemporaryFile() {
    const std::vector<std::string> all = names();
    return std::any_of(all.begin(), all.end(), [](const std::string& name) {
        return name.find(".tmp") != std::string::npos;
    });
}

// A folder of this process's own, emptied for each test and removed at exit.
const char* testFolder() {
    static char folder[] = "/tmp/orbshade_snapshot_XXXXXX";
    static const bool made = [] {
        if (mkdtemp(folder) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(folder); });
        return true;
    }();
    (void)made;
    return folder;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(testFolder()), 0);
        for (const std::string& name : names()) fs::remove_all(name);
        resetNullPlatform();
        std::free(shellState().pixelBuffer);
        shellState() = ShellState{};
    }
    void TearDown() override { stopWatchingSceneFile(shellState()); }

    // A still scene of 64 x 48 in scene.txt, and the window of `orbshade` on it
    // with these messages to come.
    static void windowWith(std::deque<PlatformMessage> messages) {
        std::ofstream("scene.txt")
            << "Scene{Version.Major=1;Version.Minor=1;Image.Width=64;Image.Height=48;"
               "NumberOfMaterials=1;NumberOfSpheres=1;NumberOfLights=1;}"
               "Material0{Diffuse=0.8,0.3,0.2;}Light0{Position=0,0,-300;Intensity=1;}"
               "Sphere0{Center=32,24,0;Size=9;}";
        nullPlatform().clientWidth = 64;
        nullPlatform().clientHeight = 48;
        nullPlatform().queue = std::move(messages);
    }
    static int runOrbshade() {
        const char* argv[] = {"orbshade"};
        return shellMain(1, argv, 1);
    }
};

// Ends the child within a few seconds if it has not ended: its status, or -1.
int statusOf(pid_t child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

}  // namespace

// Names taken by someone else before the frame is written, or while it is: the
// frame takes the first number still free once it is whole, and the others'
// files stay as they are. With every number up to the last taken, nothing is
// saved, and the window says so.
TEST_F(SnapshotTest, AFrameTakesTheFirstNumberFreeOnceItIsWhole) {
    struct Case {
        const char* what;
        int nextNumber;
        std::vector<int> takenBefore;
        std::vector<int> takenWhileWriting;
        int savedAs;  // 0: not saved
    };
    const Case cases[] = {
        {"a free name", 1, {}, {}, 1},
        {"the name taken while the frame is written", 1, {}, {1}, 2},
        {"names taken before and while", 1, {2}, {1, 3}, 4},
        {"the last number free", 999998, {999998}, {}, 999999},
        {"the last number taken while the frame is written", 999999, {}, {999999}, 0},
        {"every number taken", 999998, {999998, 999999}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names()) fs::remove(name);
        for (const int number : c.takenBefore) std::ofstream(snapshotName(number)) << kOthers;
        const auto write = [&c](std::FILE* out) {
            for (const int number : c.takenWhileWriting)
                std::ofstream(snapshotName(number)) << kOthers;
            return std::fputs("the frame", out) >= 0;
        };
        int next = c.nextNumber;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const SnapshotResult result = saveSnapshot(write, next);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        std::vector<std::string> expected;
        for (const std::vector<int>* taken : {&c.takenBefore, &c.takenWhileWriting})
            for (const int number : *taken) {
                EXPECT_EQ(readFile(snapshotName(number)), kOthers) << number;
                expected.push_back(snapshotName(number));
            }
        if (c.savedAs != 0) {
            EXPECT_TRUE(result.saved);
            EXPECT_EQ(result.line, "saved " + snapshotName(c.savedAs));
            EXPECT_EQ(out, result.line + "\n");
            EXPECT_EQ(err, "");
            EXPECT_EQ(readFile(snapshotName(c.savedAs)), "the frame");
            EXPECT_EQ(next, c.savedAs + 1);
            expected.push_back(snapshotName(c.savedAs));
        } else {
            EXPECT_FALSE(result.saved);
            EXPECT_EQ(result.line, "Orbshade: cannot save the frame: every name from " +
                                       snapshotName(c.nextNumber) +
                                       " to orbshade-999999.png is taken");
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, result.line + "\n");
            EXPECT_EQ(next, c.nextNumber);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected);  // and no temporary file
    }
}

// Two windows that save at once in one folder: each "saved" line names a file
// of its own, which holds that window's frame.
TEST_F(SnapshotTest, TwoProcessesSavingAtOnceEachGetFilesOfTheirOwn) {
    constexpr int kSaves = 150;
    const uint32_t frames[2][4] = {{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
                                   {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}};
    std::string expected[2];
    for (int window = 0; window < 2; ++window) {
        const std::string name = "expected" + std::to_string(window);
        std::FILE* file = std::fopen(name.c_str(), "wb");
        ASSERT_TRUE(writePng(file, frames[window], 2, 2));
        std::fclose(file);
        expected[window] = readFile(name);
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int window = 0; window < 2; ++window) {
        std::fflush(stdout);
        children[window] = fork();
        ASSERT_GE(children[window], 0);
        if (children[window] == 0) {
            // Its lines to a file of its own; it starts once both are made.
            const std::string lines = "lines" + std::to_string(window);
            const int out = ::open(lines.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0) _exit(1);
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 0) _exit(1);
            int next = 1;
            for (int i = 0; i < kSaves; ++i) saveSnapshot(frames[window], 2, 2, next);
            std::fflush(stdout);
            _exit(0);
        }
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t child : children) EXPECT_EQ(statusOf(child), 0);

    std::set<std::string> saved;
    int lines = 0;
    for (int window = 0; window < 2; ++window) {
        std::ifstream in("lines" + std::to_string(window));
        for (std::string line; std::getline(in, line); ++lines) {
            ASSERT_EQ(line.rfind("saved ", 0), 0u) << line;
            const std::string name = line.substr(6);
            EXPECT_TRUE(saved.insert(name).second) << name << " saved twice";
            EXPECT_EQ(readFile(name), expected[window])
                << name << " is not window " << window << "'s frame";
        }
    }
    EXPECT_EQ(lines, 2 * kSaves);
    const std::vector<std::string> all = names();
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(),
                      [](const std::string& name) { return name.rfind("orbshade-", 0) == 0; }),
        2 * kSaves);
}

// `orbshade | head -n 1` once head has ended, and S twice: the "saved" lines
// are lost, the window goes on and the frames are saved.
TEST_F(SnapshotTest, AReaderThatHasGoneCostsTheLinesNotTheWindow) {
    windowWith({{nullptr, message::kTimer, 1, 0},
                {nullptr, message::kKeyDown, 'S', 0},
                {nullptr, message::kKeyDown, 'S', 0},
                {nullptr, message::kKeyDown, 'Q', 0}});
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    std::fflush(stdout);
    const int terminal = dup(1);
    dup2(ends[1], 1);
    close(ends[1]);
    const int status = runOrbshade();
    std::fflush(stdout);
    dup2(terminal, 1);
    close(terminal);
    std::clearerr(stdout);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"orbshade-0001.png", "orbshade-0002.png",
                                                 "scene.txt"}));
}

// A signal that would end the window, arriving while a snapshot is written:
// the file in flight is removed, and the window ends as the signal ends it.
TEST_F(SnapshotTest, ASignalThatEndsTheWindowRemovesTheSnapshotInFlight) {
    for (const int signal :
         {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        windowWith({{nullptr, message::kKeyDown, 'Q', 0}});
        int halfway[2];
        ASSERT_EQ(pipe(halfway), 0);
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As started from a terminal: the signal's default action, no core file.
            std::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // The window's process as `orbshade` leaves it, then a snapshot that
            // waits halfway through its file.
            if (runOrbshade() != 0) _exit(1);
            int next = 1;
            saveSnapshot(
                [&](std::FILE* out) -> bool {
                    std::fputs("half a frame", out);
                    std::fflush(out);
                    if (write(halfway[1], "h", 1) != 1) _exit(1);
                    for (;;) pause();
                },
                next);
            _exit(1);
        }
        close(halfway[1]);
        char mark;
        const bool reached = read(halfway[0], &mark, 1) == 1;
        close(halfway[0]);
        EXPECT_TRUE(reached);
        EXPECT_TRUE(anyTemporaryFile());
        kill(child, signal);
        const int status = statusOf(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(names(), std::vector<std::string>{"scene.txt"});
        for (const std::string& name : names()) fs::remove(name);
    }
}

namespace {

// Sets environment variables for the life of a scope ("" unsets one), then
// puts back what they were.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value.empty())
                unsetenv(name);
            else
                setenv(name, value.c_str(), 1);
        }
    }
    ~Environment() {
        for (const Saved& s : saved_) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// A folder in which this process can make no file, with the cause: a folder
// of mode 0555, or as root (whom modes do not stop) sysfs, which refuses
// everyone. Empty when there is none.
std::string unwritableFolder(int& cause) {
    const std::string probe = "/sys/orbshade-probe";
    if (geteuid() != 0) {
        const std::string folder = std::string(testFolder()) + "/locked";
        if (mkdir(folder.c_str(), 0555) != 0) return "";
        cause = EACCES;
        return folder;
    }
    const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file >= 0) {
        close(file);
        unlink(probe.c_str());
        return "";
    }
    cause = errno;
    return cause == EACCES || cause == EPERM || cause == EROFS ? "/sys" : "";
}

}  // namespace

// Where a frame goes when the current folder takes none: the environment's
// folder, else user-dirs.dirs read as text (only a leading $HOME expanded),
// else the home folder.
TEST_F(SnapshotTest, ThePicturesFolderComesFromTheEnvironmentOrUserDirs) {
    struct Case {
        const char* what;
        const char* picturesVariable;
        const char* userDirs;  // in XDG_CONFIG_HOME; null: no file
        const char* expected;
    };
    const Case cases[] = {
        {"the environment first", "/env/Pictures", "XDG_PICTURES_DIR=\"/file/Pictures\"\n",
         "/env/Pictures"},
        {"$HOME in the file", "",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/u/Bilder"},
        {"an absolute path, escapes", "", "  XDG_PICTURES_DIR=\"/srv/my \\\"pics\\\"\"\n",
         "/srv/my \"pics\""},
        {"the last good line", "",
         "XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"\n"
         "XDG_PICTURES_DIR=\"$(rm -rf /)\"\n",
         "/second"},
        {"a command is never run", "", "XDG_PICTURES_DIR=\"`touch ran`/x\"\n", "/home/u"},
        {"another variable is not expanded", "", "XDG_PICTURES_DIR=\"$USER/p\"\n", "/home/u"},
        {"$HOME only in front", "", "XDG_PICTURES_DIR=\"/a/$HOME\"\n", "/home/u"},
        {"$HOMEWARD is not $HOME", "", "XDG_PICTURES_DIR=\"$HOMEWARD\"\n", "/home/u"},
        {"a relative path", "", "XDG_PICTURES_DIR=\"Pictures\"\n", "/home/u"},
        {"unquoted", "", "XDG_PICTURES_DIR=/p\n", "/home/u"},
        {"unclosed", "", "XDG_PICTURES_DIR=\"/p\n", "/home/u"},
        {"more after the quote", "", "XDG_PICTURES_DIR=\"/p\" x\n", "/home/u"},
        {"no such line", "", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u"},
        {"no file", "", nullptr, "/home/u"},
    };
    const std::string config = std::string(testFolder()) + "/config";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(config);
        fs::create_directory(config);
        if (c.userDirs != nullptr) std::ofstream(config + "/user-dirs.dirs") << c.userDirs;
        const Environment environment{{"XDG_PICTURES_DIR", c.picturesVariable},
                                      {"XDG_CONFIG_HOME", config},
                                      {"HOME", "/home/u"}};
        EXPECT_EQ(picturesFolder(), c.expected);
        EXPECT_FALSE(fs::exists("ran"));
    }
    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    fs::create_directories("home/.config");
    std::ofstream("home/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pics\"\n";
    const std::string home = std::string(testFolder()) + "/home";
    const Environment environment{
        {"XDG_PICTURES_DIR", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", home}};
    EXPECT_EQ(picturesFolder(), home + "/Pics");
    // A FIFO in place of the file is passed over at once: S keeps no key waiting.
    fs::remove("home/.config/user-dirs.dirs");
    ASSERT_EQ(mkfifo("home/.config/user-dirs.dirs", 0600), 0);
    expectReturnsPromptly("home/.config/user-dirs.dirs",
                          [&] { EXPECT_EQ(picturesFolder(), home); });
    const Environment nothing{{"HOME", ""}};
    EXPECT_EQ(picturesFolder(), "");
}

// A current folder that takes no new file (a scene folder installed read-only):
// the frame goes to the pictures folder under its first free number there,
// the lines name it in full, and standard error says why.
TEST_F(SnapshotTest, AFolderThatTakesNoFileSendsTheFrameToThePicturesFolder) {
    int cause = 0;
    const std::string locked = unwritableFolder(cause);
    if (locked.empty())
        GTEST_SKIP() << "no folder here refuses this process's files: as root, and /sys "
                        "takes them";
    const std::string pictures = std::string(testFolder()) + "/Pictures";
    fs::create_directory(pictures);
    std::ofstream(pictures + "/orbshade-0001.png") << kOthers;
    const Environment environment{{"XDG_PICTURES_DIR", pictures}};
    ASSERT_EQ(chdir(locked.c_str()), 0);
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);

    int next = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const SnapshotResult result =
        saveSnapshot([](std::FILE* out) { return std::fputs("the frame", out) >= 0; }, next);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(testFolder()), 0);

    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.line, "saved " + pictures + "/orbshade-0002.png");
    EXPECT_EQ(out, result.line + "\n");
    EXPECT_EQ(err, "Orbshade: cannot save in " + std::string(folder) + ": " +
                       std::strerror(cause) + "; saving in " + pictures + "\n");
    EXPECT_EQ(next, 3);
    EXPECT_EQ(readFile(pictures + "/orbshade-0001.png"), kOthers);
    EXPECT_EQ(readFile(pictures + "/orbshade-0002.png"), "the frame");
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 2);

    // A pictures folder that is missing: nothing saved, and the line names the
    // file in full.
    const Environment missing{{"XDG_PICTURES_DIR", pictures + "/gone"}};
    ASSERT_EQ(chdir(locked.c_str()), 0);
    ::testing::internal::CaptureStderr();
    const SnapshotResult failed =
        saveSnapshot([](std::FILE* out) { return std::fputs("the frame", out) >= 0; }, next);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(testFolder()), 0);
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.line, "Orbshade: cannot save " + pictures +
                               "/gone/orbshade-0003.png: No such file or directory");
    EXPECT_EQ(lines.substr(lines.find('\n') + 1), failed.line + "\n");
}

// S in a window started in such a folder shows where the frame went.
TEST_F(SnapshotTest, TheWindowShowsWhereTheFrameWent) {
    int cause = 0;
    const std::string locked = unwritableFolder(cause);
    if (locked.empty())
        GTEST_SKIP() << "no folder here refuses this process's files: as root, and /sys "
                        "takes them";
    windowWith({{nullptr, message::kTimer, 1, 0},
                {nullptr, message::kKeyDown, 'S', 0},
                {nullptr, message::kPaint, 0, 0},
                {nullptr, message::kKeyDown, 'Q', 0}});
    const std::string scene = std::string(testFolder()) + "/scene.txt";
    const Environment environment{{"XDG_PICTURES_DIR", testFolder()}};
    ASSERT_EQ(chdir(locked.c_str()), 0);
    const char* argv[] = {"orbshade", scene.c_str()};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = shellMain(2, argv, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(testFolder()), 0);
    EXPECT_EQ(status, 0);
    const std::string saved = "saved " + std::string(testFolder()) + "/orbshade-0001.png";
    EXPECT_EQ(out, saved + "\n");
    const std::vector<std::string>& texts = nullPlatform().texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), saved), texts.end());
    EXPECT_TRUE(fs::exists("orbshade-0001.png"));
}
