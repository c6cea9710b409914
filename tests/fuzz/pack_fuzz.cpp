// Reads any input as a resource pack: every entry it lists is loaded, with and
// without a password, as Resource_Load does.
#include <unzip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/oak/oak_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    std::vector<std::string> names;
    if (unzFile zip = unzOpen64(file.path().c_str())) {
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && names.size() < 16; rc = unzGoToNextFile(zip)) {
            char name[256];
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) == UNZ_OK)
                names.push_back(name);
        }
        unzClose(zip);
    }
    names.push_back("not there");
    for (const std::string& name : names) {
        for (const char* password : {"", "pw"}) {
            void* loaded = nullptr;
            std::uint32_t length = 0;
            const oakPackResult r = oakLoadFromPack(file.path(), password, oakPackEntryKey(name), &loaded, &length);
            if ((r == oakPackResult::Loaded) != (loaded != nullptr)) std::abort();
            // A pack cannot hold more than its bytes can inflate to.
            if (loaded && length > static_cast<std::uint64_t>(size) * 1032 + 1024) std::abort();
            std::free(loaded);
        }
    }
    return 0;
}
