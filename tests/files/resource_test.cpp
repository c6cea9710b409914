#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
#include <minizip/crypt.h>
#pragma GCC diagnostic pop

#include <filesystem>
#include <vector>

#include "platform/oak/oak_impl.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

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
