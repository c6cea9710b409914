// The OAK string-table text form: a "[OAKSTRINGTABLE]" header, then name = "value"
// entries and ";" comments. Also the resource kind StringTable.
#pragma once

#include <cstddef>
#include <forward_list>
#include <string>

class OAK;

class oakStringTable {
public:
    // Reads the file through the core's resource reading; a file that cannot be read
    // gives an empty table.
    explicit oakStringTable(const char* fileName);
    // Parses text already in memory; the name serves the format message.
    oakStringTable(const char* fileName, const char* data, std::size_t size);
    ~oakStringTable();

    oakStringTable(const oakStringTable&) = delete;
    oakStringTable& operator=(const oakStringTable&) = delete;

    // The value of the newest entry of that exact name, or null.
    const char* GetString(const char* name) const;
    // The new entry wins over any older one of the same name.
    void AddString(const char* name, const char* value);

    // The entry read last, or null when the table is empty.
    const char* GetNewestName() const;
    const char* GetNewestValue() const;

    static constexpr std::size_t kMaxNameLength = 63;
    static constexpr std::size_t kMaxValueLength = 8191;

private:
    struct Entry {
        std::string name;
        std::string value;
    };

    void Parse(const std::string& text, const char* fileName);

    std::forward_list<Entry> mEntries;  // newest first

    static OAK* oak;
};
