/*
 * Tests the system description texts in two ways. Pure formatters get hand-built MemoryInfo,
 * OsInfo, CpuInfo and GlAdapter values, and their exact output is compared. Live queries of this
 * machine are checked only against the shape of their text. The video query uses a GL context of
 * its own, so the last test makes a hidden SDL window with a current context first. It then checks
 * that after the query the same context is still current and still draws.
 */
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "platform/os/SystemInfo.h"

namespace {

using backend::os::CpuInfo;
using backend::os::GlAdapter;
using backend::os::MemoryInfo;
using backend::os::OsInfo;

// Bytes are divided by 2^20 and shown with one decimal: 7 GB / 2 gives 3584.0, 64 GB gives
// 65536.0, and a single byte rounds to 0.0.
TEST(SystemInfoTexts, MemoryInMegabytesWithoutOverflow) {
    const std::uint64_t GB = 1ull << 30;
    struct Case {
        MemoryInfo memory;
        const char* expected;
    } cases[] = {
        {{2 * GB, GB / 2, 4 * GB, 3 * GB},
         "physical 2048.0 mb (available 512.0 mb), virtual 4096.0 mb (available 3072.0 mb)"},
        {{7 * GB / 2, 0, 64 * GB, 1}, "physical 3584.0 mb (available 0.0 mb), virtual 65536.0 mb (available 0.0 mb)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMemoryText(c.memory), c.expected);
}

// The build is the count after "#" in the kernel version, in eight upper-case hex digits: "#2600"
// gives 0x00000A28, and text with no count gives 0. An empty distribution name is left out
// together with its space.
TEST(SystemInfoTexts, OsNameHasNameEditionReleaseAndBuild) {
    struct Case {
        OsInfo os;
        const char* expected;
    } cases[] = {
        {{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64", "Debian GNU/Linux 12 (bookworm)"},
         "Linux Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 (Build 0x00000001)"},
        {{"Linux", "5.10.0", "#2600 SMP", "x86_64", ""}, "Linux 5.10.0 (Build 0x00000A28)"},
        {{"Linux", "6.2", "SMP without a count", "aarch64", "Arch Linux"}, "Linux Arch Linux 6.2 (Build 0x00000000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatOSName(c.os), c.expected);
}

TEST(SystemInfoTexts, ProcessorNamesVendorIdentifierAndClock) {
    CpuInfo intel;
    intel.vendor = "GenuineIntel";
    intel.family = 6;
    intel.model = 15;
    intel.stepping = 11;
    intel.mhz = 2400;
    EXPECT_EQ(FormatProcessorText(intel, "x86_64"), "GenuineIntel, x86_64 Family 6 Model 15 Stepping 11, ~2400 Mhz");

    CpuInfo arm;
    arm.modelName = "Cortex-A72";
    // Without a vendor the text says Unknown. A model name, when there is one, takes the place of
    // family, model and stepping, and otherwise the machine name stands there.
    EXPECT_EQ(FormatProcessorText(arm, "aarch64"), "Unknown, Cortex-A72, ~0 Mhz");
    EXPECT_EQ(FormatProcessorText(CpuInfo(), "aarch64"), "Unknown, aarch64, ~0 Mhz");
}

TEST(SystemInfoTexts, VideoTakesTheDriverVersionFromTheGlVersionText) {
    struct Case {
        GlAdapter adapter;
        const char* expected;
    } cases[] = {
        {{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6", 32},
         "llvmpipe (LLVM 15.0.6, 256 bits), D3D Driver: Mesa OpenGL 4.5 (Core Profile) Mesa 22.3.6, "
         "Version: 22.3.6.0, MaxSimultaneousTextures: 32"},
        {{"NVIDIA Corporation", "GeForce GTX 1060/PCIe/SSE2", "4.6.0 NVIDIA 535.54.03", 32},
         "GeForce GTX 1060/PCIe/SSE2, D3D Driver: NVIDIA Corporation OpenGL 4.6.0 NVIDIA 535.54.03, "
         "Version: 535.54.3.0, MaxSimultaneousTextures: 32"},
        {{"X", "Y", "", 0}, "Y, D3D Driver: X OpenGL , Version: 0.0.0.0, MaxSimultaneousTextures: 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatVideoText(c.adapter), c.expected);
}

TEST(SystemInfoLive, DescribesThisMachine) {
    char host[256] = {};
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even if it
    // fills the buffer.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(GetComputerNameText(), host);
    EXPECT_TRUE(std::regex_match(GetOSName(), std::regex("Linux .* \\(Build 0x[0-9A-F]{8}\\)"))) << GetOSName();
    EXPECT_TRUE(std::regex_match(GetProcessorText(), std::regex(".+, .+, ~[0-9]+ Mhz"))) << GetProcessorText();
    EXPECT_TRUE(std::regex_match(GetMemoryText(),
                                 std::regex("physical [0-9]+\\.[0-9] mb \\(available [0-9]+\\.[0-9] mb\\), "
                                            "virtual [0-9]+\\.[0-9] mb \\(available [0-9]+\\.[0-9] mb\\)")))
        << GetMemoryText();
    EXPECT_FALSE(GetLanguageText().empty());
    std::uint32_t major = 0, minor = 7;
    EXPECT_TRUE(GetWindowsVersion(&major, &minor));
    EXPECT_GE(major, 6u) << "a modern system";
    EXPECT_TRUE(std::regex_match(
        GetVideoText(),
        std::regex(".+, D3D Driver: .+ OpenGL .+, Version: [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+, "
                   "MaxSimultaneousTextures: [1-9][0-9]*")))
        << GetVideoText();
}

// A window of the test's own with its context current, gone again with SDL's video as
// the test found it, however the test ends.
struct CallersWindow {
    CallersWindow() {
        // If video cannot start, every member stays unset and the destructor undoes nothing; the
        // test then sees a null context and stops.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        video = true;
        window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
    }
    ~CallersWindow() {
        if (context) {
            // The context is released from the thread before it is deleted, and the parts go in
            // reverse order of their creation.
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        // The subsystem is quit only if this object started it, so SDL's count of video users
        // returns to what it was.
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    CallersWindow(const CallersWindow&) = delete;
    CallersWindow& operator=(const CallersWindow&) = delete;

    bool video = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

TEST(SystemInfoLive, TheVideoQueryLeavesTheCallersContextAlone) {
    const CallersWindow caller;
    ASSERT_NE(caller.context, nullptr) << SDL_GetError();
    SDL_Window* const window = caller.window;
    const SDL_GLContext context = caller.context;
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);

    // A second query shows that a repeated call also leaves the caller's context alone and still
    // gets a description.
    for (int i = 0; i < 2; ++i) EXPECT_NE(GetVideoText(), "Unknown");

    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    // The window's own context still draws.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char rgba[4] = {};
    // Pixel (1,1) must hold the green clear colour, proving the caller's context still renders
    // into its own window.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
}

}  // namespace
