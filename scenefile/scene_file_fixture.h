#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>

// A scene file of the test's own, removed when the test ends.
class SceneFileTest : public ::testing::Test {
protected:
    std::string writeScene(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }
    const std::string& path() const { return path_; }
    void TearDown() override { std::remove(path_.c_str()); }

private:
    std::string path_ = ::testing::TempDir() + "orbshade_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                        ".txt";
};

// Runs `work`, which may open the FIFO, and fails if it has not returned
// within a bound: then a writer opens the FIFO, which lets a reader that waits
// for one go on, so that the test ends instead of hanging.
inline void expectReturnsPromptly(const std::string& fifo, const std::function<void()>& work) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return;
    ADD_FAILURE() << "still waiting on " << fifo << " after 20 s";
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
}
