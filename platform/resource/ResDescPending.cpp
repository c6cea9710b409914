// TEMPORARY until fonts are on this branch.
#include "platform/resource/ResDesc.h"

std::uintptr_t RFont::Get(oakResourceManager*) { return handle; }
void RFont::Free() { handle = 0; }
