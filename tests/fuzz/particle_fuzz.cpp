// Reads any input as a particle description file and runs the system it gives.
// The first 128 bytes (or fewer: a short file) are the file; the bytes after them
// seed the random numbers and choose what happens to the system, five at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fake_core.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakSprite.h"

namespace {
fuzz::FakeCore gCore;
}

OAK* oakCreate(int) { return &gCore; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static oakSprite sprite(0, 0, 0, 8, 8);
    const std::size_t fileSize = std::min<std::size_t>(size, PARTICLE_INFO_FILE_SIZE);
    gCore.ServeFile("fuzz.psi", data, fileSize);
    const std::uint8_t* ops = data + fileSize;
    std::size_t left = size - fileSize;

    std::uint32_t seed = 0;
    if (left >= 4) {
        std::memcpy(&seed, ops, 4);
        ops += 4;
        left -= 4;
    }
    gCore.Random_Seed(static_cast<int>(seed));

    oakParticleSystem ps("fuzz.psi", &sprite);
    if (fileSize < PARTICLE_INFO_FILE_SIZE && ps.info.nEmission != 0) std::abort();
    ps.TrackBoundingBox(true);
    ps.Fire();

    for (int step = 0; step < 64 && left >= 5; ++step, ops += 5, left -= 5) {
        float value;
        std::memcpy(&value, ops + 1, 4);
        switch (ops[0] % 8) {
        case 0: ps.Update(value); break;
        case 1: ps.MoveTo(value, -value); break;
        case 2: ps.FireAt(value, value * 0.5f); break;
        case 3: ps.Stop(ops[1] & 1); break;
        case 4: ps.Render(); break;
        case 5: ps.RenderAlpha(value); break;
        case 6: ps.SetScale(value); break;
        default: ps.Fire(); break;
        }
        if (ps.GetParticlesAlive() < 0 || ps.GetParticlesAlive() > MAX_PARTICLES) std::abort();
    }
    oakRect box;
    ps.GetBoundingBox(&box);
    oakParticleSystem copy(ps);
    if (copy.GetParticlesAlive() != ps.GetParticlesAlive()) std::abort();
    // The sprite's colour is put back after drawing.
    if (sprite.GetColor(0) != 0xFFFFFFFFu) std::abort();
    return 0;
}
