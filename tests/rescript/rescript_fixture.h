// A core whose resource files come from a fresh folder and whose log the tests
// read back, line by line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/oak/oak_impl.h"
#include "support/temp_dir.h"

namespace rescript_tests {

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        ASSERT_NE(oak, nullptr);
        oak->szAppPath = dir.path();
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
    }
    void TearDown() override {
        while (OAK_Impl::Instance()) OAK_Impl::Instance()->Release();
    }

    // Folders in the name are made as needed.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        testing_support::WriteFile(dir.file(name), text);
    }

    // The log's lines since the last call.
    std::vector<std::string> NewLogLines() {
        std::string text = testing_support::ReadFile(dir.file("app.log"));
        std::vector<std::string> lines;
        std::istringstream in(text.substr(mLogRead < text.size() ? mLogRead : text.size()));
        mLogRead = text.size();
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testing_support::TempDir dir;
    OAK_Impl* oak = nullptr;

private:
    size_t mLogRead = 0;
};

}  // namespace rescript_tests
