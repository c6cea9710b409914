// Every test of this program draws on a desktop's kind of window: a double-buffered
// one on an X server of the program's own, through SDL's X driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/own_x_server.h"

namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<testing_support::OwnXServer>();
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override { server.reset(); }

private:
    std::unique_ptr<testing_support::OwnXServer> server;
};

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace
