// The parsers under fuzzing run without the platform core: no core log, no resource
// packs, no textures. They handle a missing core as they handle a missing file.
#include "platform/oak/oak.h"

OAK* oakCreate(int) { return nullptr; }
