// One key of the user's settings (what the registry holds under HKEY_CURRENT_USER),
// opened or created for reading and writing texts. The keys live in the key store of
// backend/os/key_store.h.
#pragma once

#include <string>

class CRegistryKey {
public:
    // Opens the key, creating it when it does not exist.
    explicit CRegistryKey(std::string path);
    ~CRegistryKey() = default;

    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // The value's text up to its first zero byte; empty when the key is not open, the
    // value does not exist, or it does not fit the 255-byte buffer of a read (a text
    // is never cut short).
    std::string ReadString(const std::string& name);
    // Sets the value to the text; false when the key is not open or the store cannot
    // be written, which the log says with the store's path and why.
    bool WriteString(const std::string& name, const std::string& text);

    const std::string& GetPath() const { return mPath; }
    bool IsOpened() const { return mOpened; }
    bool IsCreated() const { return mCreated; }

private:
    std::string mPath;
    bool mOpened = false;
    bool mCreated = false;
    std::string mWhyNotOpened;  // the store's reason when the key could not be opened
};
