// A core whose resource files come from a fresh folder and whose log the tests
// read back, line by line.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/oak/oak_impl.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

namespace rescript_tests {

// A picture of one ARGB colour as the bytes of a PNG file.
inline std::string SolidPng(int w, int h, std::uint32_t color) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, color);
    std::string buf(1 << 16, '\0');
    SDL_RWops* rw = SDL_RWFromMem(&buf[0], static_cast<int>(buf.size()));
    EXPECT_EQ(IMG_SavePNG_RW(s, rw, 0), 0);
    buf.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buf;
}

class CoreFixture : public testing_support::CoreTestBase {
protected:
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

private:
    size_t mLogRead = 0;
};

}  // namespace rescript_tests
