// The user's settings keys (what the registry holds under HKEY_CURRENT_USER) as one
// text file of our own in the user's configuration folder:
// $XDG_CONFIG_HOME/OakAdventure/registry.txt.
//
// Each key is a line "[path]" followed by its values, one "name=text" line each.
// Key paths and value names compare without regard to ASCII case, as the registry's
// do; the file keeps the spelling they were first written with. Line breaks, other
// control bytes and the characters "%", "=", "[" and "]" are written as "%" and two
// hexadecimal digits, so no text can pose as a further key or value. Lines the store
// cannot read are kept as they are. Every change rewrites the whole file through a
// neighbour and a rename: a failed write leaves the previous file as it was.
#pragma once

#include <string>

namespace backend::os {

// The store's file; empty when the system cannot name the configuration folder.
std::string KeyStoreFile();

// Opens the key, creating it when it does not exist; *created tells which happened.
// False when the store cannot be read or written, with the reason in *reason.
bool KeyStoreCreateKey(const std::string& key, bool* created, std::string* reason = nullptr);

// The value's text; false when the key or the value does not exist or the store
// cannot be read.
bool KeyStoreRead(const std::string& key, const std::string& name, std::string* text);

// Sets the value (creating the key when missing); false when the store cannot be written,
// with the reason in *reason.
bool KeyStoreWrite(const std::string& key, const std::string& name, const std::string& text,
                   std::string* reason = nullptr);

}  // namespace backend::os
