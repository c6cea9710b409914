// Making and freeing the object of each kind of descriptor.
#include "platform/resource/ResDesc.h"

#include "platform/helpers/oakDistortionMesh.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/strings/oakStringTable.h"

ResDesc::ResDesc() : oak(oakCreate(OAK_VERSION)) {}

ResDesc::ResDesc(const ResDesc& other)
    : name(other.name), resgroup(other.resgroup), handle(other.handle), oak(oakCreate(OAK_VERSION)) {}

ResDesc::~ResDesc() {
    if (oak) oak->Release();
}

// ---- core objects ----

std::uintptr_t RResource::Get(oakResourceManager*) {
    if (!handle) handle = reinterpret_cast<std::uintptr_t>(oak->Resource_Load(filename.c_str()));
    return handle;
}

void RResource::Free() {
    if (handle) oak->Resource_Free(reinterpret_cast<void*>(handle));
    handle = 0;
}

std::uintptr_t RTexture::Get(oakResourceManager*) {
    if (!handle) handle = oak->Texture_Load(filename.c_str(), 0, mipmap);
    return handle;
}

void RTexture::Free() {
    if (handle) oak->Texture_Free(handle);
    handle = 0;
}

std::uintptr_t REffect::Get(oakResourceManager*) {
    if (!handle) handle = oak->Effect_Load(filename.c_str());
    return handle;
}

void REffect::Free() {
    if (handle) oak->Effect_Free(handle);
    handle = 0;
}

std::uintptr_t RMusic::Get(oakResourceManager*) {
    if (!handle) {
        handle = oak->Music_Load(filename.c_str());
        if (handle) oak->Music_SetAmplification(handle, amplify);
    }
    return handle;
}

void RMusic::Free() {
    if (handle) oak->Music_Free(handle);
    handle = 0;
}

std::uintptr_t RStream::Get(oakResourceManager*) {
    if (!handle) handle = oak->Stream_Load(filename.c_str());
    return handle;
}

void RStream::Free() {
    if (handle) oak->Stream_Free(handle);
    handle = 0;
}

std::uintptr_t RTarget::Get(oakResourceManager*) {
    if (!handle) handle = oak->Target_Create(width, height, zbuffer);
    return handle;
}

void RTarget::Free() {
    if (handle) oak->Target_Free(handle);
    handle = 0;
}

// ---- helper objects ----

std::uintptr_t RDistort::Get(oakResourceManager* rm) {
    if (handle) return handle;
    auto* mesh = new oakDistortionMesh(cols, rows);
    mesh->SetTexture(rm->GetTexture(texname.c_str(), resgroup));
    mesh->SetTextureRect(tx, ty, w, h);
    mesh->SetBlendMode(blend);
    mesh->Clear(color, z);
    handle = reinterpret_cast<std::uintptr_t>(mesh);
    return handle;
}

void RDistort::Free() {
    delete reinterpret_cast<oakDistortionMesh*>(handle);
    handle = 0;
}

std::uintptr_t RStringTable::Get(oakResourceManager*) {
    // A file that cannot be read gives an empty table, which still counts as made.
    if (!handle) handle = reinterpret_cast<std::uintptr_t>(new oakStringTable(filename.c_str()));
    return handle;
}

void RStringTable::Free() {
    delete reinterpret_cast<oakStringTable*>(handle);
    handle = 0;
}
