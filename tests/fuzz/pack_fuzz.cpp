// Reads any input as a resource pack: its directory is indexed as an attached pack's is,
// and entries it lists are loaded, with and without a password, as Resource_Load does.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/oak/oak_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    std::vector<std::string> keys;
    const std::shared_ptr<const oakPackIndex> index = oakPackIndex::Read(file.path());
    if (!index) return 0;
    if (!index->IsArchive()) {
        if (!index->Keys().empty()) std::abort();
        return 0;
    }
    keys = index->Keys();
    if (keys.size() > 16) keys.resize(16);
    keys.push_back(oakPackEntryKey("not there"));
    for (const std::string& key : keys) {
        for (const char* password : {"", "pw"}) {
            void* loaded = nullptr;
            std::uint32_t length = 0;
            const oakPackResult r = index->Load(key, password, &loaded, &length);
            if ((r == oakPackResult::Loaded) != (loaded != nullptr)) std::abort();
            // A pack cannot hold more than its bytes can inflate to.
            if (loaded && length > static_cast<std::uint64_t>(size) * 1032 + 1024) std::abort();
            std::free(loaded);
        }
    }
    return 0;
}
