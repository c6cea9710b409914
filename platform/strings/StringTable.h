// The localized texts by key, from the OAK string-table text form or from a CSV table.
// A complete table ends with "END_OF_STRINGS"; a few texts the engine needs are built in
// and fill the keys a table lacks. One instance, reached through the singleton holder.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

class oakStringTable;

class StringTable {
public:
    StringTable();
    ~StringTable();

    // Replaces the whole content; a ".csv" file is read as a CSV table.
    void Load(const std::string& path);
    // The UTF-8 text under the key, or "$ NO STRING $" followed by the key.
    std::string Get(const std::string& key);
    bool Has(const std::string& key);
    bool Set(const std::string& key, const std::string& text);
    bool AddDefault(const std::u16string& text, const std::string& key);
    bool IsCorrupted();
    // The entry read last when the end key was missing, as name=value.
    std::string GetLastValid();
    bool LoadCsv(const std::string& path);

private:
    std::map<std::string, std::string> mMap;
    boost::shared_ptr<oakStringTable> mTextTable;
    bool mCorrupted = false;
    std::string mLastValid;
};
