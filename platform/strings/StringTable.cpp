/*
 * Keeps localized texts by key in one of two stores: an oakStringTable when a text-form file was
 * loaded, or a plain map for CSV tables and for the built-in defaults. Load clears both stores and
 * fills one. It then marks the table corrupted when the end key is missing, and adds each built-in
 * text whose key the table lacks. Get, Has and Set go to the text table when one exists and to the
 * map otherwise, so the store chosen at load decides where later Sets land.
 */
#include "platform/strings/StringTable.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

#include "platform/csv/CSVData.h"
#include "platform/strings/oakStringTable.h"
#include "platform/utils/FileUtils.h"

namespace {

struct SDefaultText {
    const char* key;
    const char16_t* text;
};

// The texts of the message boxes the engine may show before, or without, a table.
const SDefaultText kDefaults[] = {
    {"NO_SOUND_CARD", u"Sound card not detected. The game will continue without audio."},
    {"WARNING", u"Warning!"},
    {"ERRORS", u"Error!"},
    {"RESOLUTION_NOT_SUPPORTED", u"Your screen resolution is not supported. The game will be closed."},
    {"FORCING_FULLSCREEN",
     u"Your screen resolution is not supported for windowed game mode.\nGame will be automatically switched to full "
     u"screen."},
    {"FORCING_WINDOW",
     u"Your screen resolution is not supported for full screen game mode.\nGame will be automatically switched to "
     u"window."},
    {"CANNOT_SWITCH_WINDOWED",
     u"The game cannot be switched to windowed mode\nbecause your screen resolution is not supported."},
    {"FULLSCREEN_NOT_SUPPORTED", u"Your screen resolution is not supported for full screen game mode."},
};

const char kEndKey[] = "END_OF_STRINGS";
const char16_t kNoString[] = u"$ NO STRING $";

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

// The extension of the path's last element, lower-cased.
std::string LowerExtension(const std::string& path) {
    std::string ext = Tarrock::ExtractFileExtention(path);
    // Only A to Z are lowered, so "Data.CSV" gives "csv" whatever the locale.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext;
}

}  // namespace

// With no text table yet, these defaults go into the map, which the first Load clears and refills.
StringTable::StringTable() {
    // The message boxes of start-up may come before any table is loaded.
    for (const SDefaultText& d : kDefaults) AddDefault(d.text, d.key);
}
StringTable::~StringTable() = default;

void StringTable::Load(const std::string& path) {
    mMap.clear();
    mTextTable.reset();
    // Any other extension, or none, goes to the text-form reader; a file it cannot read gives an
    // empty text table.
    if (LowerExtension(path) == "csv")
        LoadCsv(path);
    else
        mTextTable.reset(new oakStringTable(path.c_str()));

    // Checked before the defaults are added, so they cannot hide a missing end key; an unreadable
    // or empty file counts as corrupted too.
    if (!Has(kEndKey)) {
        mCorrupted = true;
        // Only the text form knows which entry it read last; an empty table or a CSV
        // table has nothing to point at.
        mLastValid.clear();
        if (mTextTable && mTextTable->GetNewestName())
            mLastValid = std::string(mTextTable->GetNewestName()) + "=" + mTextTable->GetNewestValue();
    }
    // Defaults only fill gaps: a key the loaded table defines keeps the table's text.
    for (const SDefaultText& d : kDefaults)
        if (!Has(d.key)) AddDefault(d.text, d.key);
}

std::string StringTable::Get(const std::string& key) {
    if (mTextTable) {
        // The text table returns the newest entry of the key, so a later Set of the same key wins.
        if (const char* value = mTextTable->GetString(key.c_str())) return value;
    } else {
        auto it = mMap.find(key);
        if (it != mMap.end()) return it->second;
    }
    // A missing key "ABC" gives "$ NO STRING $ABC", with no space before the key.
    return ToUtf8(kNoString) + key;
}

bool StringTable::Has(const std::string& key) {
    if (mTextTable) return mTextTable->GetString(key.c_str()) != nullptr;
    return mMap.find(key) != mMap.end();
}

bool StringTable::Set(const std::string& key, const std::string& text) {
    // Always reports success; with a text table the new text is pushed in front of any older entry
    // instead of replacing it.
    if (mTextTable)
        mTextTable->AddString(key.c_str(), text.c_str());
    else
        mMap[key] = text;
    return true;
}

bool StringTable::AddDefault(const std::u16string& text, const std::string& key) { return Set(key, ToUtf8(text)); }

bool StringTable::IsCorrupted() { return mCorrupted; }

std::string StringTable::GetLastValid() { return mLastValid; }

bool StringTable::LoadCsv(const std::string& path) {
    CCSVData csv;
    // A CSV file that fails to load leaves the map empty, and Load then reports the table as
    // corrupted.
    if (!csv.Load(path)) return false;
    for (unsigned row = 0; row < csv.GetRows().size(); ++row) {
        std::string key = csv.GetCell(row, 0);
        // Column 0 is the key and column 1 the text; rows with an empty key or a key starting with
        // "#" are skipped.
        if (key.empty() || key[0] == '#') continue;
        Set(key, csv.GetCell(row, 1));
    }
    return true;
}
