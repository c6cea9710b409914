// Reads any input as an OAK string table.
#include <cstdlib>
#include <cstring>

#include "platform/strings/oakStringTable.h"

// Builds the table straight from the input. When it gives a newest entry, its name and value must
// fit the class limits, and the name must be found again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oakStringTable table("fuzz", reinterpret_cast<const char*>(data), size);
    if (const char* name = table.GetNewestName()) {
        if (std::strlen(name) > oakStringTable::kMaxNameLength) std::abort();
        if (std::strlen(table.GetNewestValue()) > oakStringTable::kMaxValueLength) std::abort();
        if (!table.GetString(name)) std::abort();
    }
    table.GetString("END_OF_STRINGS");
    return 0;
}
