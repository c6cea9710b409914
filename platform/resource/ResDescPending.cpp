// TEMPORARY until sprites, fonts and string tables are on this branch.
#include "platform/resource/ResDesc.h"

std::uintptr_t RSprite::Get(oakResourceManager*) { return handle; }
void RSprite::Free() { handle = 0; }
std::uintptr_t RAnimation::Get(oakResourceManager*) { return handle; }
void RAnimation::Free() { handle = 0; }
std::uintptr_t RFont::Get(oakResourceManager*) { return handle; }
void RFont::Free() { handle = 0; }
std::uintptr_t RParticle::Get(oakResourceManager*) { return handle; }
void RParticle::Free() { handle = 0; }
