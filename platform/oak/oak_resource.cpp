// Resource files and packs.
#include <algorithm>
#include <cstdlib>

#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

#define OAK_NOT_YET(name) System_Log("%s: not available yet", name)

std::string OAK_Impl::Resource_MakePath(const char* filename) {
    std::string name = filename ? filename : "";
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name[0] == '/') return name;
    return szAppPath + name;
}

void* OAK_Impl::Resource_Load(const char*, std::uint32_t* size) {
    OAK_NOT_YET("Resource_Load");
    if (size) *size = 0;
    return nullptr;
}
void OAK_Impl::Resource_Free(void* res) { std::free(res); }
bool OAK_Impl::Resource_AttachPack(const char*, const char*) {
    OAK_NOT_YET("Resource_AttachPack");
    return false;
}
void OAK_Impl::Resource_RemovePack(const char*) {}
void OAK_Impl::Resource_RemoveAllPacks() {}
const char* OAK_Impl::Resource_EnumFiles(const char*) { return nullptr; }
const char* OAK_Impl::Resource_EnumFolders(const char*) { return nullptr; }
void OAK_Impl::_ResourceCloseSearch() {}
