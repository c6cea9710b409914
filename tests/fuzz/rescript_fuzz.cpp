// libFuzzer target: any text read as a resource script. Includes name files
// below an empty folder, so only absolute names reach real files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/oak/oak_impl.h"
#include "platform/resource/ResScript.h"
#include "platform/resource/oakResourceManager.h"

namespace {

OAK_Impl* Core() {
    static OAK_Impl* oak = [] {
        auto* core = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        char folder[] = "/tmp/rescript-fuzz-XXXXXX";
        if (mkdtemp(folder)) core->szAppPath = std::string(folder) + "/";
        // Every report is formatted and written, to nowhere.
        core->System_SetStateString(OAK_LOGFILE, "/dev/null");
        return core;
    }();
    return oak;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Core();
    oakResourceManager rm;
    ParseResourceScriptText(&rm, "fuzz.res", std::string(reinterpret_cast<const char*>(data), size));
    // Whatever was read can be looked up and removed again.
    for (int kind = 0; kind < RES_KINDS; ++kind)
        for (const auto& desc : rm.List(kind)) (void)rm.FindRes(kind, desc->name);
    rm.RemoveAll();
    return 0;
}
