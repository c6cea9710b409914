/*
 * Loads, saves and runs a particle emitter. oakReadParticleInfo and oakWriteParticleInfo move the
 * 128-byte description through two offset tables, so both directions share one layout. Update ages
 * the system, moves each live particle and emits new ones spread along the path the emitter took
 * since the previous Update. Render and RenderAlpha then draw every live particle with the
 * description's sprite. fAge holds the state: -2 is stopped, -1 runs for ever, and 0 or more
 * counts up to the system's lifetime; Fire, FireAt and Stop switch it, and Update emits only while
 * it is not -2.
 */
#include "platform/helpers/oakParticleSystem.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "platform/helpers/oakSprite.h"

namespace {

const float kHalfPi = 1.5707963267948966f;

// Little-endian: byte 0 is the lowest eight bits, whatever the host's byte order.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The bits go through memcpy, so the float is rebuilt exactly from its 32-bit pattern.
float ReadF32(const std::uint8_t* p) {
    std::uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void WriteF32(std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    WriteU32(p, bits);
}

// The float fields of the record and their offsets; the emission count (4) and
// the relative flag (28) are read apart.
struct FloatField {
    std::size_t offset;
    float oakParticleSystemInfo::*field;
};

// Offsets are byte positions in the 128-byte record; reading and writing both walk this table, so
// a change here changes both.
const FloatField kFloatFields[] = {
    {8, &oakParticleSystemInfo::fLifetime},
    {12, &oakParticleSystemInfo::fParticleLifeMin},
    {16, &oakParticleSystemInfo::fParticleLifeMax},
    {20, &oakParticleSystemInfo::fDirection},
    {24, &oakParticleSystemInfo::fSpread},
    {32, &oakParticleSystemInfo::fSpeedMin},
    {36, &oakParticleSystemInfo::fSpeedMax},
    {40, &oakParticleSystemInfo::fGravityMin},
    {44, &oakParticleSystemInfo::fGravityMax},
    {48, &oakParticleSystemInfo::fRadialAccelMin},
    {52, &oakParticleSystemInfo::fRadialAccelMax},
    {56, &oakParticleSystemInfo::fTangentialAccelMin},
    {60, &oakParticleSystemInfo::fTangentialAccelMax},
    {64, &oakParticleSystemInfo::fSizeStart},
    {68, &oakParticleSystemInfo::fSizeEnd},
    {72, &oakParticleSystemInfo::fSizeVar},
    {76, &oakParticleSystemInfo::fSpinStart},
    {80, &oakParticleSystemInfo::fSpinEnd},
    {84, &oakParticleSystemInfo::fSpinVar},
    {120, &oakParticleSystemInfo::fColorVar},
    {124, &oakParticleSystemInfo::fAlphaVar},
};

struct ColorField {
    std::size_t offset;
    oakColorRGB oakParticleSystemInfo::*field;
};

// Each colour takes 16 bytes, r, g, b and a in that order, so these cover 88..103 and 104..119.
const ColorField kColorFields[] = {
    {88, &oakParticleSystemInfo::colColorStart},
    {104, &oakParticleSystemInfo::colColorEnd},
};

// A component as the packed colour can hold it; NaN counts as 0.
float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Truncates, so an alpha of 0.5 gives 127, not 128.
std::uint32_t AlphaByte(float a) { return static_cast<std::uint32_t>(Unit(a) * 255.0f); }

}  // namespace

// The description is zeroed first, so every failing path leaves the zeroed description. The check
// is on size alone; bytes 0..3 are never read.
bool oakReadParticleInfo(const void* data, std::size_t size, oakParticleSystemInfo* info) {
    *info = oakParticleSystemInfo{};
    if (!data || size < PARTICLE_INFO_FILE_SIZE) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The unsigned word is taken as signed, so a record can hold a negative rate; Update treats
    // that as no emission.
    info->nEmission = static_cast<std::int32_t>(ReadU32(bytes + 4));
    info->bRelative = bytes[28] != 0;
    for (const FloatField& f : kFloatFields) info->*f.field = ReadF32(bytes + f.offset);
    for (const ColorField& c : kColorFields) {
        oakColorRGB& col = info->*c.field;
        col.r = ReadF32(bytes + c.offset);
        col.g = ReadF32(bytes + c.offset + 4);
        col.b = ReadF32(bytes + c.offset + 8);
        col.a = ReadF32(bytes + c.offset + 12);
    }
    return true;
}

void oakWriteParticleInfo(const oakParticleSystemInfo& info, std::uint8_t out[PARTICLE_INFO_FILE_SIZE]) {
    // Zeroing first leaves every byte not in the tables (0..3 and 29..31) at zero.
    std::memset(out, 0, PARTICLE_INFO_FILE_SIZE);
    WriteU32(out + 4, static_cast<std::uint32_t>(info.nEmission));
    out[28] = info.bRelative ? 1 : 0;
    for (const FloatField& f : kFloatFields) WriteF32(out + f.offset, info.*f.field);
    for (const ColorField& c : kColorFields) {
        const oakColorRGB& col = info.*c.field;
        WriteF32(out + c.offset, col.r);
        WriteF32(out + c.offset + 4, col.g);
        WriteF32(out + c.offset + 8, col.b);
        WriteF32(out + c.offset + 12, col.a);
    }
}

// ---- construction ----

oakParticleSystem::oakParticleSystem(const char* filename, oakSprite* sprite) : oak(oakCreate(OAK_VERSION)) {
    std::uint32_t size = 0;
    // Without a core or a file name nothing is loaded, and the null data makes the read below
    // fail.
    void* data = oak && filename ? oak->Resource_Load(filename, &size) : nullptr;
    if (!oakReadParticleInfo(data, size, &info) && oak)
        oak->System_Log("Particle description %s is not %d bytes long: the system emits nothing.",
                        filename ? filename : "", PARTICLE_INFO_FILE_SIZE);
    // The buffer is freed whether or not it parsed, since the read copies every field into info.
    if (data) oak->Resource_Free(data);
    // The sprite is set after the read, because the read clears info, sprite included.
    info.sprite = sprite;
    Reset();
}

oakParticleSystem::oakParticleSystem(const oakParticleSystemInfo* psi, oakSprite* sprite)
    : oak(oakCreate(OAK_VERSION)) {
    if (psi) info = *psi;
    else info = oakParticleSystemInfo{};
    info.sprite = sprite;
    Reset();
}

// The base is copied, the core reference is taken afresh, then operator= copies the state; it
// never copies oak, so each instance releases only its own reference.
oakParticleSystem::oakParticleSystem(const oakParticleSystem& ps) : CScriptObject(ps), oak(oakCreate(OAK_VERSION)) { *this = ps; }

oakParticleSystem& oakParticleSystem::operator=(const oakParticleSystem& ps) {
    if (this == &ps) return *this;
    info = ps.info;
    fAge = ps.fAge;
    fEmissionResidue = ps.fEmissionResidue;
    vecPrevLocation = ps.vecPrevLocation;
    vecLocation = ps.vecLocation;
    fTx = ps.fTx;
    fTy = ps.fTy;
    fScale = ps.fScale;
    nParticlesAlive = ps.nParticlesAlive;
    rectBoundingBox = ps.rectBoundingBox;
    bUpdateBoundingBox = ps.bUpdateBoundingBox;
    // Only the live particles are copied; slots past nParticlesAlive are never read.
    std::copy(ps.particles, ps.particles + ps.nParticlesAlive, particles);
    return *this;
}

oakParticleSystem::~oakParticleSystem() {
    if (oak) oak->Release();
}

// A stopped system at the origin with no particles, unit scale and an empty bounding box that is
// not tracked.
void oakParticleSystem::Reset() {
    fAge = -2.0f;
    fEmissionResidue = 0.0f;
    vecPrevLocation = oakVector(0.0f, 0.0f);
    vecLocation = oakVector(0.0f, 0.0f);
    fTx = fTy = 0.0f;
    fScale = 1.0f;
    nParticlesAlive = 0;
    rectBoundingBox.Clear();
    bUpdateBoundingBox = false;
}

// ---- running ----

void oakParticleSystem::Update(float fDeltaTime) {
    // A system running for ever has fAge -1 and never ages here; a timed one stops once its age
    // reaches fLifetime.
    if (fAge >= 0.0f) {
        fAge += fDeltaTime;
        if (fAge >= info.fLifetime) fAge = -2.0f;
    }

    // When tracking, the box is rebuilt each frame, so it holds only particles alive after this
    // step plus the ones emitted now.
    if (bUpdateBoundingBox) rectBoundingBox.Clear();

    for (int i = 0; i < nParticlesAlive;) {
        oakParticle& par = particles[i];
        par.fAge += fDeltaTime;
        if (par.fAge >= par.fTerminalAge) {
            // The last live particle takes the slot and is processed next.
            --nParticlesAlive;
            // When i is the last index the slot copies itself and the loop ends, because i now
            // equals nParticlesAlive.
            par = particles[nParticlesAlive];
            continue;
        }

        // Unit vector from the emitter to the particle; radial acceleration pushes along it,
        // tangential along its perpendicular (-y, x).
        oakVector accel(par.vecLocation.x - vecLocation.x, par.vecLocation.y - vecLocation.y);
        accel.Normalize();
        par.vecVelocity.x += fDeltaTime * (par.fRadialAccel * accel.x - par.fTangentialAccel * accel.y);
        par.vecVelocity.y += fDeltaTime * (par.fRadialAccel * accel.y + par.fTangentialAccel * accel.x);
        par.vecVelocity.y += fDeltaTime * par.fGravity;

        par.vecLocation.x += fDeltaTime * par.vecVelocity.x;
        par.vecLocation.y += fDeltaTime * par.vecVelocity.y;

        par.fSpin += fDeltaTime * par.fSpinDelta;
        par.fSize += fDeltaTime * par.fSizeDelta;
        // The per-second deltas were chosen at emission, so size, spin and colour reach their end
        // values when fAge reaches fTerminalAge.
        par.colColor += par.colColorDelta * fDeltaTime;

        if (bUpdateBoundingBox) rectBoundingBox.Encapsulate(par.vecLocation.x, par.vecLocation.y);
        ++i;
    }

    if (fAge != -2.0f && oak) {
        // A negative rate emits nothing. The count is kept as a float so that no
        // description can make it overflow; at most the free slots are filled.
        float rate = info.nEmission > 0 ? static_cast<float>(info.nEmission) : 0.0f;
        // The fractional part carries over: at 30 per second and 0.05 s steps, needed is 1.5, one
        // particle is emitted and 0.5 kept; next step needed is 2.0 and two are emitted.
        float needed = fDeltaTime * rate + fEmissionResidue;
        float count = std::trunc(needed);
        fEmissionResidue = needed - count;

        for (float k = 0.0f; k < count && nParticlesAlive < MAX_PARTICLES; k += 1.0f) {
            oakParticle& par = particles[nParticlesAlive];

            par.fAge = 0.0f;
            par.fTerminalAge = oak->Random_Float(info.fParticleLifeMin, info.fParticleLifeMax);

            float t = oak->Random_Float(0.0f, 1.0f);
            // t places the new particle at a random point between the previous and current emitter
            // positions, so a fast-moving emitter leaves a trail rather than a clump.
            par.vecLocation.x = vecPrevLocation.x + (vecLocation.x - vecPrevLocation.x) * t;
            par.vecLocation.y = vecPrevLocation.y + (vecLocation.y - vecPrevLocation.y) * t;
            par.vecLocation.x += oak->Random_Float(-2.0f, 2.0f);
            par.vecLocation.y += oak->Random_Float(-2.0f, 2.0f);

            // The random term spans -fSpread/2 to +fSpread/2 around fDirection; the -kHalfPi makes
            // a direction of 0 give a velocity of (0, -speed).
            float ang = info.fDirection - kHalfPi + oak->Random_Float(0.0f, info.fSpread) - info.fSpread / 2.0f;
            // With bRelative the two half-pi terms cancel, so a direction of 0 points from the
            // current location back towards the previous one.
            if (info.bRelative)
                ang += std::atan2(vecPrevLocation.y - vecLocation.y, vecPrevLocation.x - vecLocation.x) + kHalfPi;
            float speed = oak->Random_Float(info.fSpeedMin, info.fSpeedMax);
            par.vecVelocity.x = std::cos(ang) * speed;
            par.vecVelocity.y = std::sin(ang) * speed;

            par.fGravity = oak->Random_Float(info.fGravityMin, info.fGravityMax);
            par.fRadialAccel = oak->Random_Float(info.fRadialAccelMin, info.fRadialAccelMax);
            par.fTangentialAccel = oak->Random_Float(info.fTangentialAccelMin, info.fTangentialAccelMax);

            // The start value is drawn from the first fSizeVar share of the way from start to end:
            // start 1, end 3, var 0.5 gives 1..2.
            par.fSize = oak->Random_Float(info.fSizeStart,
                                          info.fSizeStart + (info.fSizeEnd - info.fSizeStart) * info.fSizeVar);
            // With a start size of 1.5 and a life of 2 s the delta is 0.75 per second, landing on
            // fSizeEnd at the end of life.
            par.fSizeDelta = (info.fSizeEnd - par.fSize) / par.fTerminalAge;

            par.fSpin = oak->Random_Float(info.fSpinStart,
                                          info.fSpinStart + (info.fSpinEnd - info.fSpinStart) * info.fSpinVar);
            par.fSpinDelta = (info.fSpinEnd - par.fSpin) / par.fTerminalAge;

            const oakColorRGB& c0 = info.colColorStart;
            const oakColorRGB& c1 = info.colColorEnd;
            par.colColor.r = oak->Random_Float(c0.r, c0.r + (c1.r - c0.r) * info.fColorVar);
            par.colColor.g = oak->Random_Float(c0.g, c0.g + (c1.g - c0.g) * info.fColorVar);
            par.colColor.b = oak->Random_Float(c0.b, c0.b + (c1.b - c0.b) * info.fColorVar);
            // Alpha has its own variation factor; r, g and b share fColorVar.
            par.colColor.a = oak->Random_Float(c0.a, c0.a + (c1.a - c0.a) * info.fAlphaVar);
            par.colColorDelta.r = (c1.r - par.colColor.r) / par.fTerminalAge;
            par.colColorDelta.g = (c1.g - par.colColor.g) / par.fTerminalAge;
            par.colColorDelta.b = (c1.b - par.colColor.b) / par.fTerminalAge;
            par.colColorDelta.a = (c1.a - par.colColor.a) / par.fTerminalAge;

            if (bUpdateBoundingBox) rectBoundingBox.Encapsulate(par.vecLocation.x, par.vecLocation.y);
            ++nParticlesAlive;
        }
    }

    // The next Update interpolates from here unless MoveTo moves the emitter first.
    vecPrevLocation = vecLocation;
}

void oakParticleSystem::MoveTo(float x, float y) {
    // A stopped emitter jumps: the previous position is set to the new one, so the next emission
    // does not streak from the old place.
    vecPrevLocation = fAge == -2.0f ? oakVector(x, y) : vecLocation;
    vecLocation = oakVector(x, y);
}

// A lifetime of exactly -1 runs for ever; any other restarts the age at 0.
void oakParticleSystem::Fire() { fAge = info.fLifetime == -1.0f ? -1.0f : 0.0f; }

void oakParticleSystem::FireAt(float x, float y) {
    // Stopping first makes MoveTo treat the emitter as stopped, so particles start at (x, y) and
    // not along the path from the old position.
    Stop();
    MoveTo(x, y);
    Fire();
}

void oakParticleSystem::Stop(bool bKillParticles) {
    fAge = -2.0f;
    // Without killing, existing particles keep being updated and drawn until their lives run out;
    // only emission ends.
    if (bKillParticles) {
        nParticlesAlive = 0;
        rectBoundingBox.Clear();
    }
}

oakRect* oakParticleSystem::GetBoundingBox(oakRect* rect) const {
    *rect = rectBoundingBox;
    // Scaled about the origin only: the box is in emitter space and fTx, fTy are not added, unlike
    // the drawn positions.
    rect->x1 *= fScale;
    rect->y1 *= fScale;
    rect->x2 *= fScale;
    rect->y2 *= fScale;
    return rect;
}

// ---- drawing ----

void oakParticleSystem::Render() { RenderParticles(false, 1.0f); }

void oakParticleSystem::RenderAlpha(float alpha) { RenderParticles(true, alpha); }

void oakParticleSystem::RenderParticles(bool withAlpha, float alpha) {
    oakSprite* sprite = info.sprite;
    if (!sprite) return;
    // The colour of corner 0 is saved and put back on all four corners after drawing, since each
    // particle overwrites it.
    const std::uint32_t col = sprite->GetColor(0);
    // A negative start red selects the keep-colour mode: the sprite's RGB stays, only alpha comes
    // from the particle.
    const bool keepSpriteColor = info.colColorStart.r < 0.0f;

    for (int i = 0; i < nParticlesAlive; ++i) {
        const oakParticle& par = particles[i];
        float a = withAlpha ? par.colColor.a * alpha : par.colColor.a;
        if (keepSpriteColor) {
            sprite->SetColor((col & 0x00FFFFFF) | (AlphaByte(a) << 24));
        } else {
            // Each component is kept to 0..1, so none spills into its neighbour's byte.
            oakColorRGB packed(Unit(par.colColor.r), Unit(par.colColor.g), Unit(par.colColor.b), Unit(a));
            sprite->SetColor(packed.GetHWColor());
        }
        // Spin is a rate, so the angle is rate times age; the size multiplies the system scale.
        sprite->RenderEx(fTx + par.vecLocation.x * fScale, fTy + par.vecLocation.y * fScale, par.fSpin * par.fAge,
                         par.fSize * fScale);
    }

    sprite->SetColor(col);
}
