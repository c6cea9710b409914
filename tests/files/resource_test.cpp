#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
#include <minizip/crypt.h>
#pragma GCC diagnostic pop

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/oak/oak_impl.h"
#include "platform/oak/oak_pack.h"
#include "support/core_fixture.h"
#include "support/fifo_guard.h"
#include "support/temp_dir.h"
#include "support/thread_state.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool encrypt = false;
};

// Raw deflate, as zip entries hold it.
std::string Deflate(const std::string& data) {
    z_stream zs = {};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Traditional PKWARE encryption with minizip's key schedule over a correctly
// sized CRC table (Debian's minizip writes these entries with a mis-sized one,
// which no other zip tool can read).
std::string Encrypt(const std::string& password, std::uint32_t crc, const std::string& payload) {
    static unsigned long table[256];
    for (int i = 0; i < 256; ++i) table[i] = get_crc_table()[i];
    unsigned long keys[3];
    init_keys(password.c_str(), keys, table);
    std::string header = "0123456789";
    header += static_cast<char>((crc >> 16) & 0xFF);
    header += static_cast<char>((crc >> 24) & 0xFF);
    std::string out;
    int t;
    for (char c : header + payload) out += static_cast<char>(zencode(keys, table, static_cast<unsigned char>(c), t));
    return out;
}

// A real zip archive written with minizip. Encrypted entries are handed to it
// raw, already compressed and encrypted with the password, and marked encrypted.
void MakePack(const std::string& path, const std::vector<Entry>& entries, const char* password = nullptr) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const Entry& e : entries) {
        zip_fileinfo info = {};
        info.dosDate = 0x5A215C00;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        bool raw = e.encrypt;
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, 0, raw ? 1 : 0, 0),
                  ZIP_OK);
        std::string bytes = raw ? Encrypt(password, static_cast<std::uint32_t>(crc), Deflate(e.data)) : e.data;
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(raw ? zipCloseFileInZipRaw64(zip, e.data.size(), crc) : zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class ResourceTest : public testing_support::CoreTestBase {
protected:
    // The loaded bytes as text; "<null>" when the load failed.
    std::string Load(const std::string& name) {
        std::uint32_t size = 0xDEAD;
        void* data = oak->Resource_Load(name.c_str(), &size);
        if (!data) return "<null>";
        std::string text(static_cast<const char*>(data), size);
        oak->Resource_Free(data);
        return text;
    }
};

TEST_F(ResourceTest, NewestPackFirstThenTheOlderPackThenTheDisk) {
    std::filesystem::create_directories(dir.file("Data"));
    WriteFile(dir.file("Data/Text.txt"), "disk");
    WriteFile(dir.file("Data/Disk only.txt"), "only on disk");
    MakePack(dir.file("Old.zip"), {{"data/text.txt", "old"}, {"Data/Only old.txt", "only in old"}});
    MakePack(dir.file("New.zip"), {{"DATA\\TEXT.TXT", "new"}});

    ASSERT_TRUE(oak->Resource_AttachPack("old.ZIP"));
    ASSERT_TRUE(oak->Resource_AttachPack("new.zip"));
    EXPECT_EQ(Load("data\\text.txt"), "new");
    EXPECT_EQ(Load("DATA/ONLY OLD.TXT"), "only in old");
    EXPECT_EQ(Load("data\\disk only.txt"), "only on disk");

    oak->Resource_RemovePack("NEW.zip");
    EXPECT_EQ(Load("Data/Text.txt"), "old");
    oak->Resource_RemoveAllPacks();
    EXPECT_EQ(Load("data\\TEXT.txt"), "disk");
    EXPECT_EQ(Load("Data/Only old.txt"), "<null>");
}

TEST_F(ResourceTest, EveryFormOfANameFindsTheSameEntry) {
    MakePack(dir.file("pack.zip"), {{"Textures/Menu/Back.PNG", "png"}, {"Scripts\\Main.lua", "lua"}});
    ASSERT_TRUE(oak->Resource_AttachPack("pack.zip"));
    for (const char* name : {"Textures/Menu/Back.PNG", "textures/menu/back.png", "TEXTURES\\MENU\\BACK.PNG",
                             "textures\\Menu/back.Png"})
        EXPECT_EQ(Load(name), "png") << name;
    for (const char* name : {"scripts/main.lua", "SCRIPTS\\MAIN.LUA"}) EXPECT_EQ(Load(name), "lua") << name;
}

TEST_F(ResourceTest, AbsoluteNamesAreNeverLookedForInPacks) {
    WriteFile(dir.file("abs.txt"), "disk");
    std::string absolute = dir.file("abs.txt");
    MakePack(dir.file("pack.zip"), {{absolute, "pack"}, {"/nowhere.txt", "pack"}, {"c:/x.txt", "pack"}});
    ASSERT_TRUE(oak->Resource_AttachPack("pack.zip"));
    EXPECT_EQ(Load(absolute), "disk");
    for (const char* name : {"/nowhere.txt", "\\nowhere.txt", "c:/x.txt", "C:\\X.TXT"})
        EXPECT_EQ(Load(name), "<null>") << name;
}

TEST_F(ResourceTest, PasswordProtectedPacks) {
    WriteFile(dir.file("secret.txt"), "disk copy");
    MakePack(dir.file("locked.zip"),
             {{"secret.txt", "the secret", true}, {"plain.txt", "not encrypted"}, {"empty.txt", "", true}}, "pa55word");

    ASSERT_TRUE(oak->Resource_AttachPack("locked.zip", "pa55word"));
    EXPECT_EQ(Load("SECRET.TXT"), "the secret");
    EXPECT_EQ(Load("plain.txt"), "not encrypted") << "a plain entry in a pack with a password";
    std::uint32_t size = 7;
    void* empty = oak->Resource_Load("empty.txt", &size);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    oak->Resource_Free(empty);

    // Without the right password the entry fails, and the disk is not tried instead.
    for (const char* password : {static_cast<const char*>(nullptr), "", "wrong"}) {
        oak->Resource_RemoveAllPacks();
        ASSERT_TRUE(oak->Resource_AttachPack("locked.zip", password));
        EXPECT_EQ(Load("secret.txt"), "<null>") << (password ? password : "(none)");
        EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load resource: secret.txt");
        EXPECT_EQ(Load("plain.txt"), "not encrypted");
    }
}

TEST_F(ResourceTest, AttachingRefusesDuplicatesAndFilesThatAreNotZipArchives) {
    std::filesystem::create_directories(dir.file("Packs"));
    MakePack(dir.file("Packs/One.zip"), {{"a.txt", "a"}});
    WriteFile(dir.file("Packs/not-a-zip.zip"), "PK but not really an archive");

    EXPECT_TRUE(oak->Resource_AttachPack("Packs/One.zip"));
    EXPECT_FALSE(oak->Resource_AttachPack("packs\\ONE.ZIP")) << "the same pack under another spelling";
    EXPECT_FALSE(oak->Resource_AttachPack(dir.file("Packs/One.zip").c_str()));
    EXPECT_FALSE(oak->Resource_AttachPack("Packs/not-a-zip.zip"));
    EXPECT_FALSE(oak->Resource_AttachPack("Packs/missing.zip"));
    ASSERT_EQ(oak->packs->size(), 1u);

    // A pack that disappears after attaching is passed over.
    WriteFile(dir.file("a.txt"), "disk");
    std::filesystem::remove(dir.file("Packs/One.zip"));
    EXPECT_EQ(Load("a.txt"), "disk");
}

TEST_F(ResourceTest, AMissingFileIsNullAndReported) {
    EXPECT_EQ(Load("no\\such\\file.png"), "<null>");
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load resource: no\\such\\file.png");
    EXPECT_NE(ReadFile(dir.file("app.log")).find("Can't load resource: no\\such\\file.png\n"), std::string::npos);
    std::filesystem::create_directories(dir.file("folder"));
    EXPECT_EQ(Load("folder"), "<null>") << "a folder is not a file";
}

TEST_F(ResourceTest, MakePathAppendsRelativeNamesToTheProgramFolder) {
    std::filesystem::create_directories(dir.file("Data/Fonts"));
    WriteFile(dir.file("Data/Fonts/Arial.fnt"), "x");
    EXPECT_EQ(oak->Resource_MakePath(), dir.path());
    EXPECT_EQ(oak->Resource_MakePath("data\\fonts\\arial.FNT"), dir.path() + "Data/Fonts/Arial.fnt");
    EXPECT_EQ(oak->Resource_MakePath("data\\fonts\\new.fnt"), dir.path() + "Data/Fonts/new.fnt");
    EXPECT_EQ(oak->Resource_MakePath("/etc/hostname"), "/etc/hostname");
    EXPECT_EQ(oak->Resource_MakePath("\\etc\\hostname"), "/etc/hostname");
}

TEST_F(ResourceTest, EnumerationsListFilesOrFoldersByName) {
    std::filesystem::create_directories(dir.file("Levels/Sub1"));
    std::filesystem::create_directories(dir.file("Levels/sub2"));
    for (const char* name : {"c.TXT", "b.txt", "A.png", "README"}) WriteFile(dir.file(std::string("Levels/") + name), "x");
    std::filesystem::create_directories(dir.file("OnlyFolders/x"));

    auto all = [&](const char* (OAK_Impl::*fn)(const char*), const char* wildcard) {
        std::vector<std::string> names;
        for (const char* n = (oak->*fn)(wildcard); n; n = (oak->*fn)(nullptr)) names.push_back(n);
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFiles, "levels\\*.txt"), (V{"b.txt", "c.TXT"}));
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFiles, "Levels/*.*"), (V{"A.png", "b.txt", "c.TXT", "README"}));
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFiles, "Levels/?.png"), (V{"A.png"}));
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFolders, "LEVELS\\*"), (V{"Sub1", "sub2"}));
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFiles, "OnlyFolders/*"), V{});
    EXPECT_EQ(all(&OAK_Impl::Resource_EnumFiles, "Missing/*"), V{});

    // One search: the folder enumeration continues where the file enumeration stopped.
    // Entries in order: A.png, b.txt, c.TXT, README, Sub1, sub2.
    EXPECT_STREQ(oak->Resource_EnumFiles("Levels/*"), "A.png");
    EXPECT_STREQ(oak->Resource_EnumFiles(nullptr), "b.txt");
    EXPECT_STREQ(oak->Resource_EnumFolders(nullptr), "Sub1") << "past the files c.TXT and README";
    EXPECT_EQ(oak->Resource_EnumFiles(nullptr), nullptr) << "only a folder is left: the search ended";
    EXPECT_EQ(oak->Resource_EnumFolders(nullptr), nullptr);
}

}  // namespace

namespace {

void PutLe32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sets the sizes an archive declares for all its entries, in the local headers and in
// the central directory alike (the reader compares the two).
void DeclareSizes(const std::string& path, std::uint32_t compressed, std::uint32_t uncompressed) {
    std::string zip = ReadFile(path);
    for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
        PutLe32(zip, at + 18, compressed);
        PutLe32(zip, at + 22, uncompressed);
    }
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        PutLe32(zip, at + 20, compressed);
        PutLe32(zip, at + 24, uncompressed);
    }
    WriteFile(path, zip);
}

}  // namespace

// Sizes a pack declares are checked against the pack itself before anything is
// allocated, and inflated bytes are counted as they arrive: a lie fails the load.
TEST_F(ResourceTest, PacksThatLieAboutSizesFailTheLoad) {
    const std::string text(100, 'a');
    const std::uint32_t compressed = static_cast<std::uint32_t>(Deflate(text).size());
    struct Case {
        const char* what;
        bool encrypt;
        std::uint32_t compressed, uncompressed;
    } cases[] = {
        {"encrypted, about 4 GB compressed", true, 0xFFFFFFF0u, 100},
        {"encrypted, about 4 GB uncompressed", true, compressed + 12, 0xFFFFFFF0u},
        {"encrypted, fewer bytes than it inflates to", true, compressed + 12, 50},
        {"encrypted, more bytes than it inflates to", true, compressed + 12, 150},
        {"plain, about 4 GB compressed", false, 0xFFFFFFF0u, 100},
        {"plain, about 4 GB uncompressed", false, compressed, 0xFFFFFFF0u},
        {"plain, beyond what deflate can make of its data", false, compressed, 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oak->Resource_RemoveAllPacks();
        const std::string pack = dir.file("lying.zip");
        std::filesystem::remove(pack);
        MakePack(pack, {{"data.txt", text, c.encrypt}}, "pw");
        DeclareSizes(pack, c.compressed, c.uncompressed);
        WriteFile(dir.file("data.txt"), "disk copy");
        ASSERT_TRUE(oak->Resource_AttachPack("lying.zip", "pw"));
        EXPECT_EQ(Load("data.txt"), "<null>");
        EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load resource: data.txt");
    }

    // Entries several times larger than the first allocation still load whole.
    oak->Resource_RemoveAllPacks();
    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i) big += std::to_string(i * 7919u) + ",";
    MakePack(dir.file("big.zip"), {{"big.txt", big, true}, {"plain.txt", big}}, "pw");
    ASSERT_TRUE(oak->Resource_AttachPack("big.zip", "pw"));
    EXPECT_EQ(Load("big.txt"), big);
    EXPECT_EQ(Load("plain.txt"), big);
}

namespace {

// One of the kernel's counts of this process's reads so far; -1 when it keeps none.
long IoCount(const std::string& wanted) {
    std::ifstream io("/proc/self/io");
    std::string field;
    long value = 0;
    while (io >> field >> value)
        if (field == wanted) return value;
    return -1;
}

// How many reads of files this process has made so far.
long ReadCalls() { return IoCount("syscr:"); }

std::vector<Entry> NumberedEntries(int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        std::string text = "entry " + std::to_string(i) + ": ";
        while (text.size() < 300) text += std::to_string(i * 7919 % 1000) + " ";
        entries.push_back({"Pictures/Item" + std::to_string(i) + ".png", text});
    }
    return entries;
}

}  // namespace

// A load goes straight to its entry: it costs the same few reads of the pack whatever
// the pack holds, and a pack that lacks the name costs none. The directory is read
// once, when the pack is attached, in one block.
TEST_F(ResourceTest, ALoadReadsThePackTheSameFewTimesWhateverThePacksSize) {
    ASSERT_GE(ReadCalls(), 0) << "the kernel counts no reads here";
    const std::vector<Entry> big = NumberedEntries(4000);
    MakePack(dir.file("small.zip"), std::vector<Entry>(big.begin(), big.begin() + 100));
    MakePack(dir.file("big.zip"), big);
    WriteFile(dir.file("disk.txt"), "on disk");

    struct Case {
        const char* pack;
        const char* name;
        std::string expected;
    } cases[] = {
        {"small.zip", "pictures/item42.png", big[42].data},
        {"big.zip", "PICTURES\\ITEM3999.PNG", big[3999].data},
        {"big.zip", "Pictures/Item42.png", big[42].data},
        {nullptr, "disk.txt", "on disk"},
        {"big.zip", "disk.txt", "on disk"},
    };
    long perLoad[5] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.pack ? c.pack : "no pack") + ", " + c.name);
        oak->Resource_RemoveAllPacks();
        long before = ReadCalls();
        if (c.pack) {
            ASSERT_TRUE(oak->Resource_AttachPack(c.pack));
        }
        EXPECT_LE(ReadCalls() - before, 2) << "attaching reads the directory at once";
        ASSERT_EQ(Load(c.name), c.expected);
        before = ReadCalls();
        constexpr int kLoads = 50;
        for (int k = 0; k < kLoads; ++k) ASSERT_EQ(Load(c.name), c.expected);
        perLoad[i] = (ReadCalls() - before + kLoads - 1) / kLoads;
    }
    EXPECT_LE(perLoad[0], 2) << "a load from a small pack";
    EXPECT_EQ(perLoad[1], perLoad[0]) << "the last entry of a big pack";
    EXPECT_EQ(perLoad[2], perLoad[0]) << "an early entry of a big pack";
    EXPECT_EQ(perLoad[4], perLoad[3]) << "a file on disk costs no read of the pack before it";
}

// A directory made to be walked slowly (an entry whose extra field runs far past the
// end of the file) costs a fixed number of reads to index, and nothing at each load.
TEST_F(ResourceTest, APackMadeToBeWalkedSlowlyCostsAFewReadsOnce) {
    ASSERT_GE(ReadCalls(), 0) << "the kernel counts no reads here";
    MakePack(dir.file("slow.zip"), {{"secret.txt", "in the pack"}, {"open.txt", "also in the pack"}});
    std::string zip = ReadFile(dir.file("slow.zip"));
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    zip[central + 30] = zip[central + 31] = '\xFF';  // extra field length
    zip[central + 32] = zip[central + 33] = '\x97';  // comment length
    WriteFile(dir.file("slow.zip"), zip);
    WriteFile(dir.file("open.txt"), "disk");

    long before = ReadCalls();
    ASSERT_TRUE(oak->Resource_AttachPack("slow.zip")) << "it opens as an archive";
    EXPECT_LE(ReadCalls() - before, 2);
    ASSERT_EQ(Load("secret.txt"), "in the pack");
    before = ReadCalls();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Load("secret.txt"), "in the pack");
        EXPECT_EQ(Load("open.txt"), "disk") << "the directory ends at the entry that overruns it";
    }
    EXPECT_LE(ReadCalls() - before, 3 * (2 + 2)) << "a load's own reads and the disk file's";
}

// An attached pack is read as its file is now: rewritten, replaced or gone, the next
// load sees it so.
TEST_F(ResourceTest, APackChangedOnDiskAfterAttachingIsSeenAtTheNextLoad) {
    WriteFile(dir.file("a.txt"), "disk");
    MakePack(dir.file("pack.zip"), {{"a.txt", "first"}, {"b.txt", "b"}});
    ASSERT_TRUE(oak->Resource_AttachPack("pack.zip"));
    ASSERT_EQ(Load("a.txt"), "first");

    // Rewritten in place, entries moved.
    {
        std::string other = dir.file("other.zip");
        MakePack(other, {{"c.txt", "c"}, {"a.txt", "rewritten, and longer"}});
        std::ofstream(dir.file("pack.zip"), std::ios::binary | std::ios::trunc) << ReadFile(other);
    }
    EXPECT_EQ(Load("a.txt"), "rewritten, and longer");
    EXPECT_EQ(Load("b.txt"), "<null>");
    EXPECT_EQ(Load("c.txt"), "c");

    // Replaced by another file.
    MakePack(dir.file("new.zip"), {{"a.txt", "replaced"}});
    std::filesystem::rename(dir.file("new.zip"), dir.file("pack.zip"));
    EXPECT_EQ(Load("a.txt"), "replaced");

    // No longer an archive, then gone, then back: passed over until it is one again.
    WriteFile(dir.file("pack.zip"), "not an archive any more");
    EXPECT_EQ(Load("a.txt"), "disk");
    std::filesystem::remove(dir.file("pack.zip"));
    EXPECT_EQ(Load("a.txt"), "disk");
    MakePack(dir.file("pack.zip"), {{"a.txt", "back"}});
    EXPECT_EQ(Load("a.txt"), "back");
    EXPECT_EQ(oak->packs->size(), 1u) << "it stayed attached throughout";
}

// Within one pack the first entry of a name in archive order is the one found.
TEST_F(ResourceTest, TheFirstEntryOfANameInArchiveOrderWins) {
    MakePack(dir.file("twice.zip"), {{"Same.txt", "first"}, {"other.txt", "x"}, {"SAME.TXT", "second"}});
    ASSERT_TRUE(oak->Resource_AttachPack("twice.zip"));
    EXPECT_EQ(Load("same.txt"), "first");
}

namespace {

// Holds the thread marked as held at its next read of a pack, until let go.
struct ReadGate {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id heldThread;
    bool holding = false, released = false;
};
ReadGate* gGate = nullptr;

void HoldMarkedThread() {
    ReadGate& g = *gGate;
    std::unique_lock<std::mutex> lock(g.m);
    if (std::this_thread::get_id() != g.heldThread || g.released) return;
    g.holding = true;
    g.cv.notify_all();
    g.cv.wait(lock, [&] { return g.released; });
}

}  // namespace

// The texture loader's thread loads from packs beside the main thread. Held in the
// middle of reading a pack's directory, or of reading an entry, it holds up no load of
// the main thread's. A watchdog lets it go should the main thread be seen waiting on a
// lock after all, so that the test fails instead of hanging; a main thread that is only
// slow is waited for, up to the checks' ceiling.
TEST_F(ResourceTest, NoLoadWaitsForAnotherThreadsReadOfThePack) {
    // An entry larger than a load reads ahead, so that its load reads the file.
    std::string big;
    for (std::uint32_t x = 1; big.size() < 100000; x = x * 1103515245u + 12345u) big += static_cast<char>(x >> 24);
    MakePack(dir.file("pack.zip"), {{"a.txt", "a"}, {"b.txt", "b"}, {"big.bin", big}});
    MakePack(dir.file("other.zip"), {{"c.txt", "c"}});
    WriteFile(dir.file("disk.txt"), "disk");
    ASSERT_TRUE(oak->Resource_AttachPack("other.zip"));
    ASSERT_TRUE(oak->Resource_AttachPack("pack.zip"));
    ASSERT_EQ(Load("a.txt"), "a");

    ReadGate gate;
    gGate = &gate;
    oakPackSetReadObserver(&HoldMarkedThread);
    for (const bool directory : {true, false}) {
        SCOPED_TRACE(directory ? "held in the directory" : "held in an entry");
        {
            std::lock_guard<std::mutex> lock(gate.m);
            gate.holding = gate.released = false;
        }
        if (directory) {
            // The pack changed: the next load of each thread reads its directory again.
            MakePack(dir.file("new.zip"), {{"a.txt", "new a"}, {"b.txt", "new b"}, {"big.bin", big}});
            std::filesystem::rename(dir.file("new.zip"), dir.file("pack.zip"));
        }
        // Held in the directory, the loader is at a.txt; held in an entry, at big.bin.
        const std::string loaderName = directory ? "a.txt" : "big.bin";
        const std::string loaderExpected = directory ? "new a" : big;
        std::string loaderGot;
        std::thread loader([&] {
            {
                std::lock_guard<std::mutex> lock(gate.m);
                gate.heldThread = std::this_thread::get_id();
            }
            loaderGot = Load(loaderName);
        });
        {
            std::unique_lock<std::mutex> lock(gate.m);
            gate.cv.wait(lock, [&] { return gate.holding; });
        }
        bool finished = false;
        ::testing::AssertionResult finishedAlone = ::testing::AssertionSuccess();
        const pid_t mainThread = static_cast<pid_t>(::gettid());
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(gate.m);
            finishedAlone = testing_support::WaitUnlessThreadWaits(gate.cv, lock, [&] { return finished; }, mainThread);
            if (!finishedAlone) {
                gate.released = true;
                gate.cv.notify_all();
            }
        });
        EXPECT_EQ(Load(loaderName), loaderExpected) << "the entry the loader is at";
        EXPECT_EQ(Load("a.txt"), "new a");
        EXPECT_EQ(Load("b.txt"), "new b");
        EXPECT_EQ(Load("c.txt"), "c");
        EXPECT_EQ(Load("disk.txt"), "disk");
        {
            std::lock_guard<std::mutex> lock(gate.m);
            EXPECT_TRUE(finishedAlone) << "the main thread waited for the loader";
            finished = gate.released = true;
            gate.cv.notify_all();
        }
        watchdog.join();
        loader.join();
        EXPECT_EQ(loaderGot, loaderExpected);
    }
    oakPackSetReadObserver(nullptr);
    gGate = nullptr;
}

namespace {

// The entry ceiling lowered for one test, so that a pack beyond it needs no million entries.
struct EntryCeiling {
    explicit EntryCeiling(std::size_t ceiling) : old(oakPackSetEntryCeiling(ceiling)) {}
    ~EntryCeiling() { oakPackSetEntryCeiling(old); }
    std::size_t old;
};

// n/0000, n/0001, ... holding "big 0", "big 1", ...
std::vector<Entry> CountedEntries(int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n/%04d", i);
        entries.push_back({name, "big " + std::to_string(i)});
    }
    return entries;
}

}  // namespace

// A pack beyond the entry ceiling is refused whole and said so in the log; no name of it
// goes to an older pack or the disk as if the pack lacked it.
TEST_F(ResourceTest, APackOfMoreEntriesThanTheCeilingIsRefusedWholeNotHalfIndexed) {
    EntryCeiling ceiling(50);
    MakePack(dir.file("old.zip"), {{"n/0055", "old"}});
    std::filesystem::create_directories(dir.file("n"));
    WriteFile(dir.file("n/0051"), "disk");
    MakePack(dir.file("big.zip"), CountedEntries(60));
    MakePack(dir.file("exact.zip"), CountedEntries(50));
    // Declares 0xFFFF entries, which the zip reader takes as "count unknown" and walks on.
    MakePack(dir.file("unknown.zip"), CountedEntries(60));
    {
        std::string zip = ReadFile(dir.file("unknown.zip"));
        const size_t end = zip.rfind("PK\x05\x06");
        ASSERT_NE(end, std::string::npos);
        for (size_t at : {end + 8, end + 10}) zip[at] = zip[at + 1] = '\xFF';
        WriteFile(dir.file("unknown.zip"), zip);
    }

    ASSERT_TRUE(oak->Resource_AttachPack("old.zip"));
    EXPECT_FALSE(oak->Resource_AttachPack("big.zip"));
    EXPECT_FALSE(oak->Resource_AttachPack("unknown.zip"));
    const std::string log = ReadFile(dir.file("app.log"));
    for (const char* pack : {"big.zip", "unknown.zip"})
        EXPECT_NE(log.find("Can't attach pack " + dir.file(pack) + ": it holds 60 entries, more than the 50 a pack "
                           "may hold\n"),
                  std::string::npos)
            << pack << "\n" << log;
    EXPECT_EQ(oak->packs->size(), 1u);
    EXPECT_EQ(Load("n/0055"), "old");
    EXPECT_EQ(Load("n/0051"), "disk");
    EXPECT_EQ(Load("n/0005"), "<null>");

    // At the ceiling every entry is there, the last as the first.
    ASSERT_TRUE(oak->Resource_AttachPack("exact.zip"));
    EXPECT_EQ(Load("N\\0049"), "big 49");
    EXPECT_EQ(Load("n/0000"), "big 0");

    // Rewritten beyond it, the attached pack is passed over as one that cannot be opened,
    // and the log says why; back within it, it is found again.
    std::ofstream(dir.file("exact.zip"), std::ios::binary | std::ios::trunc) << ReadFile(dir.file("big.zip"));
    EXPECT_EQ(Load("n/0051"), "disk");
    EXPECT_NE(ReadFile(dir.file("app.log"))
                  .find("Pack " + dir.file("exact.zip") + " is passed over: it holds 60 entries, more than the 50 a "
                        "pack may hold\n"),
              std::string::npos);
    MakePack(dir.file("fewer.zip"), CountedEntries(52 - 10));
    std::filesystem::rename(dir.file("fewer.zip"), dir.file("exact.zip"));
    EXPECT_EQ(Load("n/0041"), "big 41");
    EXPECT_EQ(Load("n/0051"), "disk");
}

namespace {

int OpenFiles() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// The process's soft limit on open files, lowered for one test.
struct OpenFileLimit {
    explicit OpenFileLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &old);
        rlimit lowered = old;
        lowered.rlim_cur = std::min(limit, old.rlim_cur);
        ok = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &old); }
    rlimit old{};
    bool ok = false;
};

}  // namespace

// Attached packs hold a few files open, those used last, whatever their number: more
// packs than the process may open files attach, every one is read in turn, newest first
// still holds, and disk files and rewritten packs still load.
TEST_F(ResourceTest, AttachedPacksKeepAFewFilesOpenWhateverTheirNumber) {
    constexpr int kPacks = 300;
    for (int i = 0; i < kPacks; ++i) {
        const std::string text = "pack " + std::to_string(i);
        MakePack(dir.file("pack" + std::to_string(i) + ".zip"),
                 {{"own" + std::to_string(i) + ".txt", text}, {"shared.txt", text}});
    }
    WriteFile(dir.file("disk.txt"), "disk");
    const int before = OpenFiles();
    OpenFileLimit limit(static_cast<rlim_t>(before + 40));
    ASSERT_TRUE(limit.ok);

    for (int i = 0; i < kPacks; ++i)
        ASSERT_TRUE(oak->Resource_AttachPack(("pack" + std::to_string(i) + ".zip").c_str())) << i;
    const int bound = before + static_cast<int>(kPackFilesKeptOpen);
    EXPECT_LE(OpenFiles(), bound);
    EXPECT_EQ(Load("shared.txt"), "pack 299");
    for (int i = 0; i < kPacks; ++i) ASSERT_EQ(Load("own" + std::to_string(i) + ".txt"), "pack " + std::to_string(i));
    for (int i = kPacks - 1; i >= 0; i -= 37)
        ASSERT_EQ(Load("OWN" + std::to_string(i) + ".TXT"), "pack " + std::to_string(i));
    EXPECT_EQ(Load("disk.txt"), "disk");
    EXPECT_LE(OpenFiles(), bound);

    // Rewritten after its file was closed, a pack is read as it is now.
    MakePack(dir.file("other.zip"), {{"own7.txt", "rewritten 7"}, {"extra.txt", "extra"}});
    std::ofstream(dir.file("pack7.zip"), std::ios::binary | std::ios::trunc) << ReadFile(dir.file("other.zip"));
    EXPECT_EQ(Load("own7.txt"), "rewritten 7");
    EXPECT_EQ(Load("extra.txt"), "extra");
    oak->Resource_RemoveAllPacks();
    EXPECT_LE(OpenFiles(), before) << "no pack keeps a file open once removed";
}

using testing_support::WithoutBlocking;

// A FIFO, a device or a folder where a pack is looked for is no pack: attaching it fails at
// once, a FIFO put in an attached pack's place is passed over, and a FIFO named as a file
// on disk does not load; nothing waits for a writer.
TEST_F(ResourceTest, APathThatIsNoRegularFileNeverBlocks) {
    ASSERT_EQ(::mkfifo(dir.file("fifo.zip").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.zip"));
    MakePack(dir.file("pack.zip"), {{"a.txt", "pack"}});
    WriteFile(dir.file("a.txt"), "disk");
    const std::vector<std::string> fifos = {dir.file("fifo.zip"), dir.file("fifo.txt"), dir.file("pack.zip")};

    WithoutBlocking(fifos, [&] {
        for (const char* path : {"fifo.zip", "folder.zip", "/dev/null"})
            EXPECT_FALSE(oak->Resource_AttachPack(path)) << path;
        EXPECT_EQ(Load("fifo.txt"), "<null>");
        EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load resource: fifo.txt");
    });
    EXPECT_NE(ReadFile(dir.file("app.log")).find("Can't attach pack " + dir.file("fifo.zip") + ": not a file\n"),
              std::string::npos);

    ASSERT_TRUE(oak->Resource_AttachPack("pack.zip"));
    ASSERT_EQ(Load("a.txt"), "pack");
    std::filesystem::remove(dir.file("pack.zip"));
    ASSERT_EQ(::mkfifo(dir.file("pack.zip").c_str(), 0600), 0);
    WithoutBlocking(fifos, [&] {
        EXPECT_EQ(Load("a.txt"), "disk") << "the FIFO in the pack's place is passed over";
        // The loader thread's way into the packs is the same.
        std::string got;
        std::thread loader([&] { got = Load("a.txt"); });
        loader.join();
        EXPECT_EQ(got, "disk");
    });
}

// A pack's file closed to make room for others is opened again for the next load, and only
// if it is still the file indexed: another file in its place is never read with the old
// index's offsets.
TEST_F(ResourceTest, AnIndexWhoseFileWasClosedReadsNoOtherFileInItsPlace) {
    MakePack(dir.file("pack.zip"), {{"a.txt", "first"}, {"b.txt", "b"}});
    const std::shared_ptr<const oakPackIndex> index = oakPackIndex::Read(dir.file("pack.zip"));
    ASSERT_TRUE(index && index->Usable());
    auto load = [&](const char* name) {
        void* data = nullptr;
        std::uint32_t size = 0;
        const oakPackResult r = index->Load(oakPackEntryKey(name), "", &data, &size);
        std::string text = data ? std::string(static_cast<const char*>(data), size) : "<null>";
        std::free(data);
        return std::make_pair(r, text);
    };
    std::vector<std::shared_ptr<const oakPackIndex>> others;
    auto closeItsFile = [&] {
        for (std::size_t i = 0; i < kPackFilesKeptOpen; ++i) {
            const std::string other = dir.file("other" + std::to_string(i) + ".zip");
            MakePack(other, {{"x.txt", "x"}});
            others.push_back(oakPackIndex::Read(other));
        }
    };
    closeItsFile();
    EXPECT_EQ(load("a.txt"), std::make_pair(oakPackResult::Loaded, std::string("first"))) << "opened again";

    closeItsFile();
    MakePack(dir.file("new.zip"), {{"b.txt", "bb"}, {"a.txt", "second, elsewhere"}});
    std::filesystem::rename(dir.file("new.zip"), dir.file("pack.zip"));
    EXPECT_EQ(load("a.txt"), std::make_pair(oakPackResult::Changed, std::string("<null>")));
}

namespace {

// How many bytes this process has read from files so far.
long BytesRead() { return IoCount("rchar:"); }

}  // namespace

// Loads taken in turn from one pack more than keep their files open open a file at each
// load, and read no more of it than a load from a file kept open: the entry, not the
// archive's end again.
TEST_F(ResourceTest, ALoadThatOpensItsPackAgainReadsOnlyItsEntry) {
    ASSERT_GE(BytesRead(), 0) << "the kernel counts no bytes read here";
    const int packs = static_cast<int>(kPackFilesKeptOpen) + 1;
    // Entries that do not deflate, so that the pack's end lies far from its directory's start.
    std::vector<Entry> entries = NumberedEntries(400);
    std::mt19937 noise(3);
    for (Entry& e : entries)
        for (char& c : e.data) c = static_cast<char>(noise());
    for (int i = 0; i < packs; ++i) {
        std::vector<Entry> own = entries;
        for (Entry& e : own) e.name = "p" + std::to_string(i) + "/" + e.name;
        MakePack(dir.file("pack" + std::to_string(i) + ".zip"), own);
        ASSERT_GT(std::filesystem::file_size(dir.file("pack" + std::to_string(i) + ".zip")), 100000u);
        ASSERT_TRUE(oak->Resource_AttachPack(("pack" + std::to_string(i) + ".zip").c_str()));
    }
    const int before = OpenFiles();
    auto loadInTurn = [&](int rounds) {
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < packs; ++i) {
                const int k = (r * 37 + i * 11) % 400;
                ASSERT_EQ(Load("p" + std::to_string(i) + "/" + entries[static_cast<size_t>(k)].name),
                          entries[static_cast<size_t>(k)].data);
            }
    };
    loadInTurn(2);
    const long start = BytesRead();
    constexpr int kRounds = 5;
    loadInTurn(kRounds);
    const long perLoad = (BytesRead() - start) / (kRounds * packs);
    EXPECT_LT(perLoad, 4096) << "an entry of 300 bytes, deflated, with its local header";
    EXPECT_LE(OpenFiles(), before);
}

namespace {

// Every descriptor free under the soft limit, taken until given back.
struct AllDescriptorsTaken {
    AllDescriptorsTaken() {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    }
    ~AllDescriptorsTaken() {
        for (int fd : taken) ::close(fd);
    }
    void GiveBackOne() {
        ::close(taken.back());
        taken.pop_back();
    }
    std::vector<int> taken;
};

}  // namespace

// A pack that is there but cannot be opened now (no descriptor free) fails the load:
// neither an older pack nor the disk answers in its place, whether its file was kept open
// or closed. Once a descriptor is free, the pack is read as it is now.
TEST_F(ResourceTest, APackThatCannotBeOpenedNowFailsTheLoadRatherThanBePassedOver) {
    struct Case {
        const char* what;
        bool olderPack;  // else the disk has the name
        bool closed;     // its file closed to make room for others
        bool rewritten;  // in place, after the first load
        const char* atTheLimit;
    } cases[] = {
        {"kept open, rewritten, an older pack", true, false, true, "<null>"},
        {"kept open, rewritten, the disk", false, false, true, "<null>"},
        {"closed, rewritten, an older pack", true, true, true, "<null>"},
        {"closed, rewritten, the disk", false, true, true, "<null>"},
        {"closed, unchanged, an older pack", true, true, false, "<null>"},
        {"kept open, unchanged: no file to open", true, false, false, "R-version-1"},
    };
    MakePack(dir.file("older.zip"), {{"r.txt", "R-older"}, {"o.txt", "only older"}});
    WriteFile(dir.file("r.txt"), "R-disk");
    for (std::size_t i = 0; i < kPackFilesKeptOpen; ++i)
        MakePack(dir.file("other" + std::to_string(i) + ".zip"), {{"x" + std::to_string(i) + ".txt", "x"}});
    MakePack(dir.file("version2.zip"), {{"r.txt", "R-version-2"}, {"s.txt", "s"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oak->Resource_RemoveAllPacks();
        MakePack(dir.file("p.zip"), {{"r.txt", "R-version-1"}});
        if (c.olderPack) {
            ASSERT_TRUE(oak->Resource_AttachPack("older.zip"));
        }
        ASSERT_TRUE(oak->Resource_AttachPack("p.zip"));
        ASSERT_EQ(Load("r.txt"), "R-version-1");
        if (c.closed) {
            // Packs newer than p.zip that lack the name: looking into them takes no file.
            for (std::size_t k = 0; k < kPackFilesKeptOpen; ++k) {
                ASSERT_TRUE(oak->Resource_AttachPack(("other" + std::to_string(k) + ".zip").c_str()));
                ASSERT_EQ(Load("x" + std::to_string(k) + ".txt"), "x");
            }
            // The older pack's file open again: it could answer with no descriptor free.
            if (c.olderPack) {
                ASSERT_EQ(Load("o.txt"), "only older");
            }
        }
        if (c.rewritten)
            std::ofstream(dir.file("p.zip"), std::ios::binary | std::ios::trunc) << ReadFile(dir.file("version2.zip"));

        OpenFileLimit limit(static_cast<rlim_t>(OpenFiles() + 4));
        ASSERT_TRUE(limit.ok);
        std::string atTheLimit, oneFree;
        {
            AllDescriptorsTaken all;
            ASSERT_FALSE(all.taken.empty());
            atTheLimit = Load("r.txt");
            all.GiveBackOne();
            oneFree = Load("r.txt");
        }
        EXPECT_EQ(atTheLimit, c.atTheLimit);
        if (atTheLimit == "<null>") {
            EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't load resource: r.txt");
        }
        EXPECT_EQ(oneFree, c.rewritten ? "R-version-2" : "R-version-1");
    }
}
