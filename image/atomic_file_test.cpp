#include "image/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orbshade_atomic_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string at(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

}  // namespace

// What stands at a name when the whole file would take it: only a free name is
// taken; anything else stays as it was, unfollowed and unwritten, and the file
// waits whole for the next name.
TEST_F(AtomicFileTest, ANewFileNeverReplacesWhatHasItsName) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a file", [](const std::string& path) { std::ofstream(path) << "someone else's"; }},
        {"a link to a file",
         [](const std::string& path) {
             std::ofstream(path + ".target") << "someone else's";
             fs::create_symlink(path + ".target", path);
         }},
        {"a link that leads nowhere",
         [](const std::string& path) { fs::create_symlink(path + ".nowhere", path); }},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string taken = at("image-1.png");
        c.make(taken);
        const std::vector<std::string> before = namesIn(folder_);
        const fs::file_status status = fs::symlink_status(taken);
        const std::string content = fs::is_regular_file(taken) ? readFile(taken) : "";
        {
            AtomicFile file;
            ASSERT_TRUE(file.openNew(taken));
            std::fputs("the frame", file.stream());
            EXPECT_FALSE(file.commitAsNew(taken));
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(fs::symlink_status(taken).type(), status.type());
            if (fs::is_regular_file(taken)) {
                EXPECT_EQ(readFile(taken), content);
            }
            // Still whole, for the next name.
            ASSERT_TRUE(file.commitAsNew(at("image-2.png")));
        }
        EXPECT_EQ(readFile(at("image-2.png")), "the frame");
        std::vector<std::string> after = before;
        after.push_back("image-2.png");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(namesIn(folder_), after);  // no temporary file left
        for (const std::string& name : namesIn(folder_)) fs::remove_all(folder_ / name);
    }
}

// Given up after a taken name, or never committed: nothing is left.
TEST_F(AtomicFileTest, ANewFileThatFindsNoNameLeavesNothing) {
    std::ofstream(at("image-1.png")) << "someone else's";
    {
        AtomicFile file;
        ASSERT_TRUE(file.openNew(at("image-1.png")));
        std::fputs("the frame", file.stream());
        EXPECT_FALSE(file.commitAsNew(at("image-1.png")));
    }
    {
        AtomicFile file;
        ASSERT_TRUE(file.openNew(at("image-2.png")));
        std::fputs("the frame", file.stream());
    }
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"image-1.png"});
    EXPECT_EQ(readFile(at("image-1.png")), "someone else's");
}

// Each commit belongs to its own open: the replacing one never names a new
// file, nor the other way round.
TEST_F(AtomicFileTest, EachOpenHasItsOwnCommit) {
    AtomicFile replacing;
    ASSERT_TRUE(replacing.open(at("replaced.png")));
    EXPECT_FALSE(replacing.commitAsNew(at("other.png")));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(replacing.commit());

    AtomicFile fresh;
    ASSERT_TRUE(fresh.openNew(at("new.png")));
    EXPECT_FALSE(fresh.commit());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fresh.commitAsNew(at("new.png")));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"new.png", "replaced.png"}));
}
