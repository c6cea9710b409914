// Reads any input as a resource script. Without the platform core nothing is
// loaded: an Include finds no file and reports go nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/resource/ResScript.h"
#include "platform/resource/oakResourceManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oakResourceManager rm;
    ParseResourceScriptText(&rm, "fuzz.res", std::string(reinterpret_cast<const char*>(data), size));
    for (int kind = 0; kind < RES_KINDS; ++kind)
        for (const auto& desc : rm.List(kind)) {
            // Every resource read can be found under its name, and nothing was made while reading.
            if (!rm.FindRes(kind, desc->name) || desc->handle) std::abort();
        }
    rm.RemoveAll();
    return 0;
}
