// The Linux file watch in a scratch folder: saves of the file, a folder on the
// way that goes and comes back, a file reached through symbolic links and a
// link re-pointed, and the state that says the watch is down. inotify queues an
// event before the call that causes it returns, so each save is seen by the
// next poll, without waiting.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/file_watch.h"

namespace {

void writeInPlace(const std::string& file) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "saved\n";
}

// An editor's save: a temporary file beside the file, renamed over it.
void renameOver(const std::string& file) {
    writeInPlace(file + ".swp");
    EXPECT_EQ(std::rename((file + ".swp").c_str(), file.c_str()), 0) << file;
}

struct Save {
    const char* how;
    void (*save)(const std::string& file);
};
constexpr Save kSaves[] = {{"written in place", writeInPlace}, {"renamed over", renameOver}};

class InotifyFileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/orbshade_watch_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        stop();
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }

    // Paths are relative to the scratch folder, the current one.
    std::string absolute(const std::string& path) const { return root + "/" + path; }
    static void shell(const std::string& command) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void makeFolders(const std::string& path) { shell("mkdir -p '" + path + "'"); }
    static void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
    }

    void watchFile(const std::string& path) {
        watch = platformWatchFile(path.c_str());
        ASSERT_NE(watch, nullptr) << path << ": " << std::strerror(errno);
    }
    void stop() {
        platformStopWatching(watch);
        watch = nullptr;
    }
    bool changed() { return platformFileChanged(watch); }
    bool watching() { return platformFileWatchState(watch).watching; }

    std::string root;
    FileWatchHandle watch = nullptr;
};

TEST_F(InotifyFileWatchTest, SavesOfTheFileAreSeenAndOtherNamesAreNot) {
    makeFolders("scenes");
    writeInPlace("scenes/scene.txt");
    watchFile("scenes/scene.txt");
    EXPECT_TRUE(watching());
    EXPECT_FALSE(changed());
    for (const Save& save : kSaves) {
        save.save("scenes/scene.txt");
        EXPECT_TRUE(changed()) << save.how;
        EXPECT_FALSE(changed()) << save.how << ": seen once";
    }
    writeInPlace("scenes/notes.txt");
    writeInPlace("scene.txt");
    ASSERT_EQ(std::remove("scenes/scene.txt"), 0);
    EXPECT_FALSE(changed()) << "another file, or the file removed";
    writeInPlace("scenes/scene.txt");
    EXPECT_TRUE(changed()) << "the file made again";
}

// The folder of the file, or one above it, deleted or renamed away and then
// made again: the watch follows the path, whether it was polled in between or
// the folder went and came back between two polls.
TEST_F(InotifyFileWatchTest, SavesAreSeenAfterAFolderGoesAndComesBack) {
    struct Case {
        const char* what;
        const char* folder;  // the one that goes
        bool renamed;        // else deleted
    };
    const Case cases[] = {
        {"the file's folder deleted", "project/scenes", false},
        {"the file's folder renamed away", "project/scenes", true},
        {"the folder above deleted", "project", false},
        {"the folder above renamed away", "project", true},
    };
    for (const Case& c : cases) {
        for (const bool polledWhileGone : {false, true}) {
            const std::string what =
                std::string(c.what) + (polledWhileGone ? ", polled while gone" : "");
            makeFolders("project/scenes");
            writeInPlace("project/scenes/scene.txt");
            watchFile(absolute("project/scenes/scene.txt"));
            const std::string away = std::string(c.folder) + ".old";
            if (c.renamed) {
                ASSERT_EQ(std::rename(c.folder, away.c_str()), 0) << what;
            } else {
                shell("rm -rf " + std::string(c.folder));
            }
            if (polledWhileGone) {
                EXPECT_FALSE(changed()) << what << ": a folder that went is no save";
                EXPECT_FALSE(watching()) << what;
            }
            makeFolders("project/scenes");
            writeInPlace("project/scenes/scene.txt");
            EXPECT_TRUE(changed()) << what << ": the file in the folder made again";
            EXPECT_TRUE(watching()) << what;
            for (const Save& save : kSaves) {
                save.save("project/scenes/scene.txt");
                EXPECT_TRUE(changed()) << what << ", then " << save.how;
            }
            if (c.renamed) {
                writeInPlace(std::string(c.folder) + ".old/" +
                             (c.folder == std::string("project") ? "scenes/" : "") +
                             "scene.txt");
                EXPECT_FALSE(changed()) << what << ": the file in the folder renamed away";
            }
            EXPECT_FALSE(changed()) << what;
            stop();
            shell("rm -rf project project.old");
        }
    }
}

// The state names the folder that cannot be watched and why, from the start
// or once it has gone, for the file's own folder or a link target's folder,
// and clears once the folder is back.
TEST_F(InotifyFileWatchTest, TheWatchIsDownWhileItsFolderIsMissing) {
    struct Case {
        const char* what;
        const char* watched;
        const char* missing;  // the folder that goes, or is not there at first
        bool atFirst;
    };
    const Case cases[] = {
        {"a folder that is not there yet", "later/scene.txt", "later", true},
        {"a folder that goes", "scenes/scene.txt", "scenes", false},
        {"a link into a folder that is not there yet", "scenes/scene.txt", "targets", true},
        {"a link into a folder that goes", "scenes/scene.txt", "targets", false},
    };
    for (const Case& c : cases) {
        shell("rm -rf later scenes targets");
        makeFolders("scenes");
        if (c.missing == std::string("targets")) {
            link("../targets/target.txt", "scenes/scene.txt");
            if (!c.atFirst) makeFolders("targets");
        } else if (!c.atFirst) {
            writeInPlace(c.watched);
        }
        watchFile(c.watched);
        if (!c.atFirst) {
            EXPECT_TRUE(watching()) << c.what;
            shell(std::string("rm -rf ") + c.missing);
            EXPECT_FALSE(changed()) << c.what;
        }
        for (int poll = 0; poll < 3; ++poll) {
            const FileWatchState state = platformFileWatchState(watch);
            EXPECT_FALSE(state.watching) << c.what;
            EXPECT_EQ(state.folder, absolute(c.missing)) << c.what;
            EXPECT_EQ(state.error, ENOENT) << c.what;
            EXPECT_FALSE(changed()) << c.what << ": tried again, still missing";
        }
        makeFolders(c.missing);
        EXPECT_TRUE(changed()) << c.what << ": the folder back";
        EXPECT_TRUE(watching()) << c.what;
        EXPECT_STREQ(platformFileWatchState(watch).folder, "") << c.what;
        EXPECT_FALSE(changed()) << c.what;
        writeInPlace(c.missing + std::string("/") +
                     (c.missing == std::string("targets") ? "target.txt" : "scene.txt"));
        EXPECT_TRUE(changed()) << c.what << ": then a save";
        stop();
    }
}

// scenes/scene.txt -> ../links/middle.txt -> /ROOT/targets/target.txt: saves
// of the file at the end are seen, saves of the links' other names are not.
TEST_F(InotifyFileWatchTest, SavesOfAFileReachedThroughLinksAreSeen) {
    makeFolders("scenes");
    makeFolders("links");
    makeFolders("targets");
    writeInPlace("targets/target.txt");
    link(absolute("targets/target.txt"), "links/middle.txt");
    link("../links/middle.txt", "scenes/scene.txt");
    watchFile("scenes/scene.txt");
    EXPECT_TRUE(watching());
    EXPECT_FALSE(changed());
    for (const Save& save : kSaves) {
        save.save("targets/target.txt");
        EXPECT_TRUE(changed()) << save.how;
        EXPECT_FALSE(changed()) << save.how << ": seen once";
    }
    writeInPlace("targets/other.txt");
    writeInPlace("links/other.txt");
    writeInPlace("scenes/other.txt");
    EXPECT_FALSE(changed());
}

// A link on the way re-pointed, as `ln -sfn` does it (a new link renamed over
// the old) or removed and made again: a change, and from then on the new target
// is watched and the old one is not.
TEST_F(InotifyFileWatchTest, ALinkRepointedIsFollowed) {
    struct Case {
        const char* what;
        const char* link;       // the one re-pointed
        const char* newTarget;  // as the link holds it
        const char* newFile;    // the same, from the scratch folder
        bool renamedOver;
    };
    const Case cases[] = {
        {"the file's link renamed over, to another folder", "scenes/scene.txt",
         "../others/new.txt", "others/new.txt", true},
        {"the file's link made again, to the same folder", "scenes/scene.txt",
         "../targets/new.txt", "targets/new.txt", false},
        {"a link further on renamed over", "links/middle.txt", "../others/new.txt",
         "others/new.txt", true},
        {"a link further on made again", "links/middle.txt", "../targets/new.txt",
         "targets/new.txt", false},
    };
    for (const Case& c : cases) {
        shell("rm -rf scenes links targets others");
        for (const char* folder : {"scenes", "links", "targets", "others"})
            makeFolders(folder);
        writeInPlace("targets/old.txt");
        writeInPlace(c.newFile);
        const bool direct = c.link == std::string("scenes/scene.txt");
        if (direct) {
            link("../targets/old.txt", "scenes/scene.txt");
        } else {
            link("../targets/old.txt", "links/middle.txt");
            link("../links/middle.txt", "scenes/scene.txt");
        }
        watchFile("scenes/scene.txt");
        EXPECT_FALSE(changed()) << c.what;

        const std::string made = c.renamedOver ? std::string(c.link) + ".new" : c.link;
        if (!c.renamedOver) {
            ASSERT_EQ(std::remove(c.link), 0) << c.what;
        }
        link(c.newTarget, made);
        if (c.renamedOver) {
            ASSERT_EQ(std::rename(made.c_str(), c.link), 0) << c.what;
        }
        EXPECT_TRUE(changed()) << c.what;
        EXPECT_FALSE(changed()) << c.what << ": seen once";

        for (const Save& save : kSaves) {
            save.save(c.newFile);
            EXPECT_TRUE(changed()) << c.what << ": the new target " << save.how;
            save.save("targets/old.txt");
            EXPECT_FALSE(changed()) << c.what << ": the old target " << save.how;
        }
        stop();
    }
}

}  // namespace
