#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
