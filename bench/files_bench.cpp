// Whole-file reads, as the program makes them of its scripts and tables, each against the
// least a program can do for the same file:
//  - files of 2 MB and of 200 MB through backend::os::ReadRegularFile, each against malloc
//    of its size and one read(2) into that block;
//  - a 48 MB script of comment lines through the engine's own RunFile, against stock
//    luaL_loadfile and lua_call of the same file in a plain lua_State;
//  - a 10 MB CSV table through CCSVData::Load, against the table's load as it was before,
//    through std::ifstream and std::getline (copied below); and the memory that load
//    needs beyond what the table keeps, against the file's size.
// Every file is made on the spot and read once untimed first (Compare's first turn of each
// side), so that both sides read it from the page cache. Each turn checks what it read.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "bench/bench.h"
#include "platform/csv/CSVData.h"
#include "support/csv_model.h"

namespace bench {

namespace {

constexpr std::size_t kScriptBytes = std::size_t(48) << 20;
constexpr std::size_t kTableBytes = std::size_t(10) << 20;
constexpr double kMB = 1024.0 * 1024.0;

// The sizes of the whole files read: one of the larger tables or fonts a game holds, and
// one far larger than any.
constexpr std::size_t kWholeFileSizes[] = {std::size_t(2) << 20, std::size_t(200) << 20};

// The byte at offset i of a whole file: the offset's own, so that a read that put a
// piece in the wrong place shows.
char ByteAt(std::size_t i) { return static_cast<char>((i * 2654435761u) >> 11); }

bool WriteWholeFile(const std::string& path, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<char> block(std::min(size, std::size_t(1) << 20));
    bool ok = true;
    for (std::size_t at = 0; at < size && ok; at += block.size()) {
        const std::size_t n = std::min(block.size(), size - at);
        for (std::size_t i = 0; i < n; ++i) block[i] = ByteAt(at + i);
        ok = std::fwrite(block.data(), 1, n, f) == n;
    }
    return std::fclose(f) == 0 && ok;
}

// Whether a read of a whole file of `expected` bytes gave it whole: its size, and a byte
// of every 4 KB and the last, each in its place.
bool IsWholeFile(const char* data, std::size_t size, std::size_t expected) {
    if (size != expected || size == 0) return false;
    for (std::size_t i = 0; i < size; i += 4093)
        if (data[i] != ByteAt(i)) return false;
    return data[size - 1] == ByteAt(size - 1);
}

// A script of comment lines that, run, counts its runs in the global OakBenchRuns.
bool WriteCommentScript(const std::string& path) {
    const std::string last = "OakBenchRuns = (OakBenchRuns or 0) + 1\n";
    std::string text;
    text.reserve(kScriptBytes);
    std::mt19937 rng(3);
    while (text.size() + last.size() < kScriptBytes) {
        char line[96];
        std::snprintf(line, sizeof line, "-- the lantern on the moor, the study's quill and the key %08u\n",
                      static_cast<unsigned>(rng()));
        text += line;
    }
    text += last;
    return backend::os::ReplaceFileContents(path, text);
}

// The runs a state's script counted.
lua_Number Runs(lua_State* L) {
    lua_getglobal(L, "OakBenchRuns");
    const lua_Number runs = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return runs;
}

// A table as a game's string tables are written: a key, texts of a few words to a few
// sentences, quoted cells with separators and doubled quotes in them, line feeds written
// as "\n", CR LF line ends.
bool WriteTable(const std::string& path) {
    static const char* words[] = {"lantern", "moor",   "study", "quill", "watch",  "teacup", "compass",
                                  "locket",  "chest",  "key",   "candle", "dust",  "window", "clock"};
    std::mt19937 rng(17);
    std::string text;
    text.reserve(kTableBytes);
    auto sentence = [&](int count) {
        std::string s;
        for (int w = 0; w < count; ++w) {
            if (w) s += ' ';
            s += words[rng() % 14];
        }
        return s;
    };
    for (unsigned row = 0; text.size() < kTableBytes; ++row) {
        char key[32];
        std::snprintf(key, sizeof key, "STR_LEVEL%u_%05u", row % 9, row);
        std::string line = key;
        line += ';' + sentence(2 + static_cast<int>(rng() % 12));
        if (row % 3 == 0) line += ";\"" + sentence(3) + "; \"\"" + sentence(1) + "\"\"\"";
        else line += ';' + sentence(1 + static_cast<int>(rng() % 4));
        if (row % 5 == 0) line += ';' + sentence(4) + "\\n" + sentence(4);
        line += ";" + std::to_string(rng() % 1000) + ";;x\r\n";
        text += line;
    }
    text.resize(kTableBytes);  // the last line cut short, without its line feed
    return backend::os::ReplaceFileContents(path, text);
}

// The table's load as it was before the file was read in pieces: std::ifstream, one
// std::getline a line, the line's cells parsed a character at a time and copied into the
// table, the line feeds expanded over the whole table at the end.
using Table = std::vector<CCSVData::Row>;

bool OldLoad(const std::string& path, Table* rows) {
    rows->clear();
    std::ifstream in;
    in.open(backend::os::ResolvePath(path), std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    *rows = csv_model::ReadRows(in, ';', '"');
    return true;
}

// One line of /proc/self/status, in kB; -1 when it is not there.
long StatusKb(const char* field) {
    char text[8192];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, field);
    return at ? std::atol(at + std::strlen(field)) : -1;
}

// Sets the process's peak resident memory back to what is resident now.
bool ResetPeak() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

// What a load of the table needs beyond what the table keeps, in MB; negative when it
// cannot be measured. The measure is the process's resident memory: its peak while the
// load ran, less what is resident once the load is done. The heap is given back to the
// system before the load and after it (malloc_trim), so that the load starts from fresh
// memory as a program's first load of the table does, and so that what it freed in the
// heap, resident still but free for other use, does not count as kept. The peak is set to
// the resident memory just before the load (clear_refs "5"); the kernel records it before
// any mapping shrinks, so a block the load freed on the way counts. What is left beside
// the table is what the table keeps: the rows with their cells, and the slack of its
// vectors.
double ExtraMB(const std::function<bool()>& load) {
    malloc_trim(0);
    if (!ResetPeak()) return -1;
    const bool loaded = load();
    const long peak = StatusKb("VmHWM:");
    malloc_trim(0);
    const long kept = StatusKb("VmRSS:");
    if (!loaded || peak < 0 || kept < 0) return -1;
    return static_cast<double>(peak - kept) / 1024.0;
}

}  // namespace

bool RunFileReads(std::vector<Row>* rows) {
    char folderTemplate[] = "/tmp/oak-files-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "files bench: no temporary folder\n");
        return false;
    }
    const std::string folder = std::string(folderTemplate) + "/";
    bool ok = true;
    // Whether every turn of the row being run read what it should; a row one of whose
    // turns did not gives no figure, and is marked and not met.
    bool rowRead = true;
    auto addRow = [&](Row row) {
        if (!rowRead) {
            std::fprintf(stderr, "files bench: a turn of the row \"%s\" did not read what it should\n",
                         row.name.c_str());
            row.name += " READS FAILED";
            row.valid = false;
            ok = false;
        }
        rows->push_back(row);
        rowRead = true;
    };
    auto made = [&](bool done, const std::string& path) {
        if (!done) std::fprintf(stderr, "files bench: %s could not be made\n", path.c_str());
        ok &= done;
        return done;
    };

    // 1. and 2. The whole of a file of 2 MB, and of one of 200 MB.
    for (const std::size_t size : kWholeFileSizes) {
        if (!RowWanted()) continue;
        const std::string path = folder + "whole.bin";
        if (made(WriteWholeFile(path, size), path)) {
            const std::string name = "whole-file read of " + std::to_string(size >> 20) +
                                     " MB, ReadRegularFile, against malloc of its size and one read(2)";
            addRow(Compare(
                name, "ms", 1.1,
                [&] {
                    Stopwatch watch;
                    backend::os::FileBlock data;
                    const bool read = backend::os::ReadRegularFile(path, &data);
                    const Sample s = watch.Stop(1.0, 1000.0);
                    if (!read || !IsWholeFile(data.data(), data.size(), size)) rowRead = false;
                    return s;
                },
                [&] {
                    Stopwatch watch;
                    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    struct stat st;
                    char* block = nullptr;
                    std::size_t done = 0;
                    if (fd >= 0 && fstat(fd, &st) == 0) {
                        const std::size_t fileSize = static_cast<std::size_t>(st.st_size);
                        block = static_cast<char*>(std::malloc(fileSize));
                        // One read, unless the system hands it over in parts.
                        for (ssize_t n; block && done < fileSize && (n = read(fd, block + done, fileSize - done)) > 0;)
                            done += static_cast<std::size_t>(n);
                    }
                    if (fd >= 0) close(fd);
                    const Sample s = watch.Stop(1.0, 1000.0);
                    if (!block || !IsWholeFile(block, done, size)) rowRead = false;
                    std::free(block);
                    return s;
                }));
        }
        unlink(path.c_str());
    }
    // 3. A script of comment lines run through the engine's RunFile.
    if (RowWanted()) {
        const std::string path = folder + "comments.lua";
        lua_State* plain = luaL_newstate();
        if (made(WriteCommentScript(path), path) && plain) {
            Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
            addRow(Compare(
                "RunFile of a 48 MB script of comment lines, against luaL_loadfile and lua_call", "ms", 1.2,
                [&] {
                    const lua_Number before = Runs(sm->GetState());
                    Stopwatch watch;
                    sm->RunFile(path);
                    const Sample s = watch.Stop(1.0, 1000.0);
                    if (Runs(sm->GetState()) != before + 1) rowRead = false;
                    return s;
                },
                [&] {
                    const lua_Number before = Runs(plain);
                    Stopwatch watch;
                    const bool loaded = luaL_loadfile(plain, path.c_str()) == 0;
                    if (loaded) lua_call(plain, 0, 0);
                    const Sample s = watch.Stop(1.0, 1000.0);
                    if (!loaded) lua_pop(plain, 1);
                    if (!loaded || Runs(plain) != before + 1) rowRead = false;
                    return s;
                }));
        }
        if (plain) lua_close(plain);
        unlink(path.c_str());
    }
    // 4. and 5. A CSV table: its load's time, and the memory the load needs.
    const bool tableTime = RowWanted();
    const bool tableMemory = RowWanted();
    if (tableTime || tableMemory) {
        const std::string path = folder + "table.csv";
        Table expected;
        if (made(WriteTable(path), path) && OldLoad(path, &expected)) {
            {
                CCSVData csv;
                if (!csv.Load(path) || csv.GetRows() != expected) {
                    std::fprintf(stderr, "files bench: the table's load and its old load give different rows\n");
                    ok = false;
                }
            }
            if (ok && tableTime) {
                addRow(Compare(
                    "CSV table of 10 MB, CCSVData::Load, against its old load through std::ifstream and std::getline",
                    "ms", 1.1,
                    [&] {
                        CCSVData csv;
                        Stopwatch watch;
                        const bool loaded = csv.Load(path);
                        const Sample s = watch.Stop(1.0, 1000.0);
                        if (!loaded || csv.GetRows() != expected) rowRead = false;
                        return s;
                    },
                    [&] {
                        Table rows;
                        Stopwatch watch;
                        const bool loaded = OldLoad(path, &rows);
                        const Sample s = watch.Stop(1.0, 1000.0);
                        if (!loaded || rows != expected) rowRead = false;
                        return s;
                    }));
            }
            if (ok && tableMemory) {
                const double fileMB = static_cast<double>(kTableBytes) / kMB;
                // For the record: the old load's need, and what the table keeps.
                {
                    auto rows = std::make_unique<Table>();
                    const double oldMB = ExtraMB([&] { return OldLoad(path, rows.get()); });
                    malloc_trim(0);
                    const long withTable = StatusKb("VmRSS:");
                    rows.reset();
                    malloc_trim(0);
                    const long without = StatusKb("VmRSS:");
                    std::printf("files: the 10 MB table keeps %.1f MB resident; its old load needed %.1f MB beyond "
                                "that, %.2f times the file's size\n",
                                (withTable - without) / 1024.0, oldMB, oldMB / fileMB);
                }
                addRow(Compare(
                    "memory a 10 MB CSV table's load needs beyond what the table keeps, against the file's size "
                    "(MB)",
                    "MB", 1.0,
                    [&] {
                        auto csv = std::make_unique<CCSVData>();
                        const double extra = ExtraMB([&] { return csv->Load(path); });
                        if (extra < 0 || csv->GetRows() != expected) rowRead = false;
                        return Sample{extra, extra};
                    },
                    [&] { return Sample{fileMB, fileMB}; }));
            }
        } else {
            std::fprintf(stderr, "files bench: the table could not be read\n");
            ok = false;
        }
        unlink(path.c_str());
    }
    rmdir(folderTemplate);
    return ok;
}

}  // namespace bench
