// Reading entries of zip packs, the first place Resource_Load looks.
#pragma once

#include <cstdint>
#include <string>

enum class oakPackResult { NotThere, Loaded, Failed };

// How names inside a pack compare: upper case, backslashes.
std::string oakPackEntryKey(std::string name);

// Looks for the entry whose key (oakPackEntryKey of its name) is `key` in the pack at
// packPath. Loaded: *data is a block for free() holding the entry, its size in *size
// (if asked). Failed: the entry is there but cannot be read, or the pack lies about
// its sizes. NotThere: no such entry, or no archive that can be opened.
oakPackResult oakLoadFromPack(const std::string& packPath, const std::string& password, const std::string& key,
                              void** data, std::uint32_t* size);
