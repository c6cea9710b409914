// Reads any input as a CSV table.
#include <cstdlib>

#include "fuzz_input.h"
#include "platform/csv/CSVData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    CCSVData csv;
    if (!csv.Load(file.path())) std::abort();
    for (unsigned row = 0; row < csv.GetRows().size(); ++row) {
        if (csv.GetRows()[row].empty()) std::abort();  // every line has at least one cell
        csv.GetCell(row, 0);
        csv.GetCell(row, 1000);
    }
    return 0;
}
