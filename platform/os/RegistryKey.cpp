#include "platform/os/RegistryKey.h"

#include <utility>

#include "backend/os/key_store.h"
#include "platform/log/GameLog.h"

namespace {
// What one read takes, its terminating zero included.
constexpr size_t kReadBufferBytes = 255;
}  // namespace

CRegistryKey::CRegistryKey(std::string path) : mPath(std::move(path)) {
    bool created = false;
    mOpened = backend::os::KeyStoreCreateKey(mPath, &created, &mWhyNotOpened);
    mCreated = mOpened && created;
}

std::string CRegistryKey::ReadString(const std::string& name) {
    std::string text;
    if (!mOpened || !backend::os::KeyStoreRead(mPath, name, &text)) return std::string();
    // A string value is stored with its terminating zero; one that does not fit the
    // buffer fails the read as a whole.
    if (text.size() + 1 > kReadBufferBytes) return std::string();
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.erase(zero);
    return text;
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
    std::string why = mWhyNotOpened;
    if (mOpened && backend::os::KeyStoreWrite(mPath, name, text, &why)) return true;
    CGameLog::Instance()->Warning("Can't write the setting " + HtmlEscape(name) + " of " + HtmlEscape(mPath) +
                                  " into the key store " + HtmlEscape(backend::os::KeyStoreFile()) + ": " +
                                  HtmlEscape(why));
    return false;
}
