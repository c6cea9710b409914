// Loads from resource packs through the core's own interface (Resource_AttachPack,
// Resource_Load), the case a game that ships its files in one pack runs: packs of
// 1 KB deflated entries, 300 loads in random order a turn (180 in the rows that load
// from packs in turn). Each row checks every load it times, and its label says whether
// the names are new to the process or the same each turn, and whether the loads succeed
// or fail. The outside reference is
// PhysFS (what LOVE reads zips with) on the same packs, loaded at run time where
// `scripts/setup.sh --bench` installed it; without it the rows against it are left out
// and the bench says so.
#include <dlfcn.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "platform/oak/oak_impl.h"
#include "platform/oak/oak_pack.h"

namespace bench {

namespace {

constexpr int kBigPack = 20000;
constexpr int kSmallPack = 100;
// The packs loaded from in turn: one more than keep their files open, each of this many
// entries under a folder of its own.
constexpr int kTurnPacks = static_cast<int>(kPackFilesKeptOpen) + 1;
constexpr int kTurnPackEntries = 1000;
// Of each of those packs, the entries the untimed loads after attaching take; no timed
// load does.
constexpr int kTurnPackWarmEntries = 10;
// Loads a turn from those packs: few enough that every turn of a row has names new to it.
constexpr int kInTurnLoads = 180;
constexpr int kLoadsATurn = 300;
constexpr std::size_t kEntryBytes = 1024;

// PhysFS's calls the rows make, found in its shared library.
struct PhysFs {
    int (*init)(const char*) = nullptr;
    int (*deinit)() = nullptr;
    int (*mount)(const char*, const char*, int) = nullptr;
    int (*unmount)(const char*) = nullptr;
    void* (*openRead)(const char*) = nullptr;
    long long (*fileLength)(void*) = nullptr;
    long long (*readBytes)(void*, void*, unsigned long long) = nullptr;
    int (*close)(void*) = nullptr;
    void* library = nullptr;

    bool Load() {
        for (const char* name : {"libphysfs.so.1", "libphysfs.so"})
            if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!library) return false;
        auto find = [&](auto* fn, const char* symbol) {
            *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(dlsym(library, symbol));
            return *fn != nullptr;
        };
        return find(&init, "PHYSFS_init") && find(&deinit, "PHYSFS_deinit") && find(&mount, "PHYSFS_mount") &&
               find(&unmount, "PHYSFS_unmount") && find(&openRead, "PHYSFS_openRead") &&
               find(&fileLength, "PHYSFS_fileLength") && find(&readBytes, "PHYSFS_readBytes") &&
               find(&close, "PHYSFS_close") && init(nullptr) != 0;
    }
    // A load as a program reads a whole file through PhysFS: open, length, read, close.
    bool ReadWhole(const std::string& name) {
        void* f = openRead(name.c_str());
        if (!f) return false;
        const long long length = fileLength(f);
        void* data = length >= 0 ? std::malloc(static_cast<std::size_t>(length) + 1) : nullptr;
        const bool ok = data && readBytes(f, data, static_cast<unsigned long long>(length)) == length;
        std::free(data);
        close(f);
        return ok;
    }
};

// Text-like content that deflates about as pictures' names and scripts do.
std::string EntryText(int i) {
    std::mt19937 rng(static_cast<unsigned>(i) * 2654435761u);
    static const char* words[] = {"lantern", "moor", "study", "quill", "watch", "teacup", "compass",
                                  "locket", "chest", "key", "candle", "dust", "window", "clock"};
    std::string text;
    while (text.size() < kEntryBytes) {
        text += words[rng() % 14];
        text += static_cast<char>('0' + rng() % 10);
        text += ' ';
    }
    text.resize(kEntryBytes);
    return text;
}

std::string EntryName(const char* folder, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/Level%d/Item%05d.png", folder, i % 7, i);
    return name;
}

// A pack of `count` deflated entries, entry i named nameOf(i).
bool MakePack(const std::string& path, int count, const std::function<std::string(int)>& nameOf) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const std::string text = EntryText(i);
        zip_fileinfo info = {};
        ok = zipOpenNewFileInZip64(zip, nameOf(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Names to load, in a random order that is the same every run.
std::vector<std::string> Shuffled(const char* folder, int count) {
    std::vector<std::string> names;
    std::mt19937 rng(7);
    for (int k = 0; k < kLoadsATurn; ++k) names.push_back(EntryName(folder, static_cast<int>(rng() % count)));
    return names;
}

// Every name of the pack once, in a random order that is the same every run: each turn
// takes the next kLoadsATurn, names no load of the process asked for before.
class FreshNames {
public:
    FreshNames(const char* folder, int count) {
        for (int i = 0; i < count; ++i) mNames.push_back(EntryName(folder, i));
        std::shuffle(mNames.begin(), mNames.end(), std::mt19937(5));
    }
    // As many turns as there are fresh names for.
    int Turns() const { return static_cast<int>(mNames.size()) / kLoadsATurn; }
    std::vector<std::string> Next() {
        if (mNext + kLoadsATurn > mNames.size()) mNext = 0;  // past Turns(): no longer fresh
        std::vector<std::string> turn(mNames.begin() + static_cast<long>(mNext),
                                      mNames.begin() + static_cast<long>(mNext + kLoadsATurn));
        mNext += kLoadsATurn;
        return turn;
    }

private:
    std::vector<std::string> mNames;
    std::size_t mNext = 0;
};

// The folder of the i-th pack loaded from in turn.
std::string TurnFolder(int i) { return "Pack" + std::to_string(i); }

// The names of those packs are short, so that a pack's directory stays under 64 KB (the
// part of a pack's end that a reader reads whole when it opens it).
std::string TurnEntryName(int pack, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/L%d/I%04d.png", TurnFolder(pack).c_str(), i % 7, i);
    return name;
}

// The size of a pack's directory, as its end record gives it; 0 when it has none there.
long DirectoryBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char end[22];
    const bool read = f && std::fseek(f, -22, SEEK_END) == 0 && std::fread(end, 1, sizeof end, f) == sizeof end;
    if (f) std::fclose(f);
    if (!read || std::memcmp(end, "PK\x05\x06", 4) != 0) return 0;
    return static_cast<long>(end[12] | end[13] << 8 | end[14] << 16 | static_cast<unsigned long>(end[15]) << 24);
}

// Loads in turn from the first `packs` of those packs, each from the next pack, of
// entries kept for the untimed loads after attaching: the same list every turn.
std::vector<std::string> InTurnWarmUp(int packs) {
    std::vector<std::string> names;
    for (int k = 0; k < kInTurnLoads; ++k) names.push_back(TurnEntryName(k % packs, k / packs % kTurnPackWarmEntries));
    return names;
}

// Loads in turn from the first `packs` of those packs, each from the next pack: every
// entry of each pack but those kept for the untimed loads once, in a random order that is
// the same every run. Each turn takes the next kInTurnLoads, names no load of its side
// asked for before.
class FreshInTurn {
public:
    explicit FreshInTurn(int packs) : mPacks(packs), mNext(static_cast<std::size_t>(packs), 0) {
        std::mt19937 rng(13);
        for (int p = 0; p < packs; ++p) {
            std::vector<std::string> names;
            for (int i = kTurnPackWarmEntries; i < kTurnPackEntries; ++i) names.push_back(TurnEntryName(p, i));
            std::shuffle(names.begin(), names.end(), rng);
            mNames.push_back(names);
        }
    }
    // As many turns as there are fresh names for, from `packs` packs: the pack the most
    // loads of a turn come from runs out first.
    static int Turns(int packs) {
        const int mostFromOnePack = (kInTurnLoads + packs - 1) / packs;
        return (kTurnPackEntries - kTurnPackWarmEntries) / mostFromOnePack;
    }
    std::vector<std::string> Next() {
        std::vector<std::string> turn;
        for (int k = 0; k < kInTurnLoads; ++k) {
            const std::size_t p = static_cast<std::size_t>(k % mPacks);
            if (mNext[p] == mNames[p].size()) mNext[p] = 0;  // past Turns(): no longer fresh
            turn.push_back(mNames[p][mNext[p]++]);
        }
        return turn;
    }

private:
    int mPacks;
    std::vector<std::vector<std::string>> mNames;
    std::vector<std::size_t> mNext;
};

// A pack whose directory's first entry says its extra field and comment run some 100 KB
// past the end of the file, as the crafted pack of bench/packs does; its entries are
// plain, so that loads of the first succeed. False when it could not be made.
bool MakeOverrunningPack(const std::string& path, const std::string& text) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const char* name : {"secret.txt", "open.txt"}) {
        zip_fileinfo info = {};
        ok = ok &&
             zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    if (zipClose(zip, nullptr) != ZIP_OK || !ok) return false;
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    std::string bytes(1 << 16, '\0');
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f));
    const std::size_t central = bytes.find("PK\x01\x02");
    // The extra field's length 65,535 and the comment's 38,807.
    const unsigned char lengths[4] = {0xFF, 0xFF, 0x97, 0x97};
    ok = central != std::string::npos && std::fseek(f, static_cast<long>(central + 30), SEEK_SET) == 0 &&
         std::fwrite(lengths, 1, 4, f) == 4;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool RunPackLoads(std::vector<Row>* rows) {
    char folderTemplate[] = "/tmp/oak-pack-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "pack bench: no temporary folder\n");
        return false;
    }
    const std::string folder = std::string(folderTemplate) + "/";
    const std::string big = folder + "big.zip", small = folder + "small.zip";
    const std::string crafted = std::string(OAK_BENCH_DIR) + "/packs/slow-extra-field.zip";
    const auto picture = [](int i) { return EntryName("Pictures", i); };
    bool ok = MakePack(big, kBigPack, picture) && MakePack(small, kSmallPack, picture);
    std::vector<std::string> turnPacks;
    for (int i = 0; i < kTurnPacks && ok; ++i) {
        turnPacks.push_back(folder + "turn" + std::to_string(i) + ".zip");
        ok = MakePack(turnPacks.back(), kTurnPackEntries, [i](int entry) { return TurnEntryName(i, entry); });
        const long directory = ok ? DirectoryBytes(turnPacks.back()) : 0;
        if (ok && (directory <= 0 || directory >= 65536)) {
            std::fprintf(stderr, "pack bench: %s has a directory of %ld bytes, not under 64 KB\n",
                         turnPacks.back().c_str(), directory);
            ok = false;
        }
    }
    // Files on disk beside the pack, named as nothing in it.
    std::vector<std::string> diskNames;
    for (int i = 0; i < 100 && ok; ++i) {
        diskNames.push_back("disk" + std::to_string(i) + ".txt");
        FILE* f = std::fopen((folder + diskNames.back()).c_str(), "wb");
        ok = f && std::fwrite(EntryText(i).data(), 1, kEntryBytes, f) == kEntryBytes;
        if (f) std::fclose(f);
    }
    if (!ok) std::fprintf(stderr, "pack bench: the packs could not be made in %s\n", folder.c_str());

    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    oak->szAppPath = folder;
    PhysFs physfs;
    const bool havePhysFs = physfs.Load();
    if (!havePhysFs)
        std::fprintf(stderr,
                     "pack bench: PhysFS (libphysfs.so.1) is not installed: `bash scripts/setup.sh --bench` "
                     "installs it; the rows against it are left out\n");

    const std::vector<std::string> bigNames = Shuffled("Pictures", kBigPack);
    const std::vector<std::string> smallNames = Shuffled("Pictures", kSmallPack);
    std::vector<std::string> diskLoads;
    {
        std::mt19937 rng(11);
        for (int k = 0; k < kLoadsATurn; ++k) diskLoads.push_back(diskNames[rng() % diskNames.size()]);
    }
    // Whether every load the row being run timed did what its label says; a row whose
    // loads did not gives no figure, and is marked and not met.
    bool rowLoads = true;
    auto addRow = [&](Row row) {
        if (!rowLoads) {
            std::fprintf(stderr, "pack bench: a load of the row \"%s\" did not do what the row times\n",
                         row.name.c_str());
            row.name += " LOADS FAILED";
            row.valid = false;
            ok = false;
        }
        rows->push_back(row);
        rowLoads = true;
    };
    auto attachOnly = [&](const std::string& pack) {
        oak->Resource_RemoveAllPacks();
        if (!pack.empty() && !oak->Resource_AttachPack(pack.c_str())) rowLoads = false;
    };
    // Loads through the core, ms a load; each must give the entry's bytes.
    auto engineLoads = [&](const std::vector<std::string>& names) {
        Stopwatch watch;
        for (const std::string& n : names) {
            std::uint32_t size = 0;
            void* data = oak->Resource_Load(n.c_str(), &size);
            if (!data || size != kEntryBytes) rowLoads = false;
            oak->Resource_Free(data);
        }
        return watch.Stop(static_cast<double>(names.size()), 1000.0);
    };
    // A turn of loads with only `pack` attached (none when empty). Attaching reads the
    // pack's directory, which leaves the processor's caches full of it: the same loads
    // run once untimed first, so that the turn times loads as a game makes them, one
    // after another with the pack attached long since.
    auto engineLoadsWith = [&](const std::string& pack, const std::vector<std::string>& names) {
        attachOnly(pack);
        engineLoads(names);
        return engineLoads(names);
    };
    auto physfsLoads = [&](const std::vector<std::string>& names) {
        Stopwatch watch;
        for (const std::string& n : names)
            if (!physfs.ReadWhole(n)) rowLoads = false;
        return watch.Stop(static_cast<double>(names.size()), 1000.0);
    };

    // 1. Loads from the big pack of names loaded for the first time, as a game loads its
    // pictures, against PhysFS's loads of such names from it (it keeps where an entry it
    // opened once lies, which makes names it opened before cheaper than new ones).
    if (RowWanted() && ok && havePhysFs) {
        if (!physfs.mount(big.c_str(), nullptr, 1)) ok = false;
        attachOnly(big);
        FreshNames engineNames("Pictures", kBigPack), physfsNames("Pictures", kBigPack);
        // One turn of each side is the untimed warm-up.
        const int rounds = engineNames.Turns() - 1;
        addRow(Compare("pack load, 20,000-entry pack, names new to each side, against PhysFS's load of them", "ms",
                       1.5, [&] { return engineLoads(engineNames.Next()); },
                       [&] { return physfsLoads(physfsNames.Next()); }, Rounds{15, rounds, 30.0}));
        physfs.unmount(big.c_str());
    }
    // 2. The same against a load from a 100-entry pack: what the pack's size costs.
    if (RowWanted() && ok) {
        addRow(Compare("pack load, 20,000-entry pack, the same 300 names each turn, against a 100-entry pack", "ms",
                       1.3, [&] { return engineLoadsWith(big, bigNames); },
                       [&] { return engineLoadsWith(small, smallNames); }));
    }
    // 3. A file on disk with the big pack attached, against the same with no pack.
    if (RowWanted() && ok) {
        addRow(Compare("file on disk, the same 300 loads each turn, 20,000-entry pack attached, against no pack",
                       "ms", 1.2, [&] { return engineLoadsWith(big, diskLoads); },
                       [&] { return engineLoadsWith("", diskLoads); }));
    }
    // 4. Attaching the big pack and its first load, against PhysFS's mount of it.
    if (RowWanted() && ok && havePhysFs) {
        addRow(Compare(
            "attach of a 20,000-entry pack and its first load, against PhysFS's mount", "ms", 0.5,
            [&] {
                oak->Resource_RemoveAllPacks();
                Stopwatch watch;
                attachOnly(big);
                engineLoads({bigNames.front()});
                return watch.Stop(1.0, 1000.0);
            },
            [&] {
                Stopwatch watch;
                if (!physfs.mount(big.c_str(), nullptr, 1)) rowLoads = false;
                const Sample s = watch.Stop(1.0, 1000.0);
                physfs.unmount(big.c_str());
                return s;
            },
            Rounds{15, 100, 30.0}));
    }
    // A row of three loads of secret.txt from the one pack attached, against a budget of
    // 10 ms a load: each must give `expected`, or fail when that is null.
    auto threeLoads = [&](const std::string& name, const std::string* expected) {
        addRow(Compare(
            name, "ms", 1.0,
            [&] {
                Stopwatch watch;
                for (int k = 0; k < 3; ++k) {
                    std::uint32_t size = 0;
                    void* data = oak->Resource_Load("secret.txt", &size);
                    const bool right = expected ? data && std::string(static_cast<const char*>(data), size) == *expected
                                                : !data;
                    if (!right) rowLoads = false;
                    oak->Resource_Free(data);
                }
                return watch.Stop(3.0, 1000.0);
            },
            [] { return Sample{10.0, 10.0}; }));
    };
    // 5. Loads that succeed from a pack whose directory runs past its end.
    if (RowWanted() && ok) {
        const std::string overrunning = folder + "overrunning.zip";
        const std::string text = EntryText(1);
        oak->Resource_RemoveAllPacks();
        if (!MakeOverrunningPack(overrunning, text) || !oak->Resource_AttachPack(overrunning.c_str())) {
            std::fprintf(stderr, "pack bench: %s could not be made or attached\n", overrunning.c_str());
            ok = false;
        } else {
            threeLoads("3 loads that succeed from a pack whose directory overruns its file, against 10 ms a load", &text);
        }
        oak->Resource_RemoveAllPacks();
        unlink(overrunning.c_str());
    }
    // 6. Loads from the crafted 361-byte pack, whose one indexed entry is encrypted and
    // whose local header overruns the file: every load fails, and must, however fast.
    if (RowWanted() && ok) {
        oak->Resource_RemoveAllPacks();
        if (!oak->Resource_AttachPack(crafted.c_str())) {
            std::fprintf(stderr, "pack bench: %s did not attach\n", crafted.c_str());
            ok = false;
        } else {
            threeLoads("3 loads that fail, as they must, from the crafted 361-byte pack, against 10 ms a load", nullptr);
        }
    }
    // 7. Loads taken in turn from one pack more than keep their files open, so that every
    // load opens its pack's file again, against loads in turn from as many packs as keep
    // theirs open. Each turn attaches its packs afresh, loads a fixed list untimed (the
    // directories read leave the processor's caches full of them), then times loads of
    // names new to its side.
    auto inTurnWith = [&](int packs, FreshInTurn* names) {
        oak->Resource_RemoveAllPacks();
        for (int i = 0; i < packs; ++i)
            if (!oak->Resource_AttachPack(turnPacks[static_cast<std::size_t>(i)].c_str())) rowLoads = false;
        engineLoads(InTurnWarmUp(packs));
        return engineLoads(names->Next());
    };
    // One turn of each side is the untimed warm-up.
    const int inTurnRounds = std::min(FreshInTurn::Turns(kTurnPacks), FreshInTurn::Turns(kTurnPacks - 1)) - 1;
    const std::string inTurnLabel = "pack load in turn from " + std::to_string(kTurnPacks) +
                                    " 1,000-entry packs (directory under 64 KB), one more than keep their files open (" +
                                    std::to_string(kPackFilesKeptOpen) +
                                    "): each load opens its pack again, names new to each side";
    if (RowWanted() && ok) {
        FreshInTurn all(kTurnPacks), kept(kTurnPacks - 1);
        addRow(Compare(inTurnLabel + ", against loads in turn from " + std::to_string(kPackFilesKeptOpen) + " packs",
                       "ms", 2.0, [&] { return inTurnWith(kTurnPacks, &all); },
                       [&] { return inTurnWith(kTurnPacks - 1, &kept); }, Rounds{15, inTurnRounds, 30.0}));
    }
    // 8. The same loads against PhysFS's with the same archives mounted (it keeps every
    // archive's file open, so it meets the limit on open files that the engine does not),
    // its untimed loads of the same fixed list first.
    if (RowWanted() && ok && havePhysFs) {
        for (const std::string& pack : turnPacks)
            if (!physfs.mount(pack.c_str(), nullptr, 1)) ok = false;
        attachOnly("");
        FreshInTurn engineNames(kTurnPacks), physfsNames(kTurnPacks);
        const std::vector<std::string> warmUp = InTurnWarmUp(kTurnPacks);
        if (ok)
            addRow(Compare(inTurnLabel + ", against PhysFS's loads of them with the same archives mounted", "ms", 2.0,
                           [&] { return inTurnWith(kTurnPacks, &engineNames); },
                           [&] {
                               physfsLoads(warmUp);
                               return physfsLoads(physfsNames.Next());
                           },
                           Rounds{15, inTurnRounds, 30.0}));
        for (const std::string& pack : turnPacks) physfs.unmount(pack.c_str());
    }
    if (!ok) std::fprintf(stderr, "pack bench: a load failed\n");
    oak->Release();
    if (havePhysFs) physfs.deinit();
    unlink(big.c_str());
    unlink(small.c_str());
    for (const std::string& pack : turnPacks) unlink(pack.c_str());
    for (const std::string& n : diskNames) unlink((folder + n).c_str());
    rmdir(folderTemplate);
    return ok;
}

}  // namespace bench
