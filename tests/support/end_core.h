// Ends the core a test made, whatever still holds it, so that the next test starts a
// core of its own. The texture and font cache, made on the core running at its first
// use, holds that core and textures of its device: it ends first, and the next use
// makes one on the next core.
#pragma once

#include "Tarrock/Resources/ResourceManager.h"
#include "platform/oak/oak_impl.h"

namespace testing_support {

inline void EndCore() {
    Tarrock::CResourceManager::DestroyInstance();
    while (OAK_Impl::Instance()) OAK_Impl::Instance()->Release();
}

}  // namespace testing_support
