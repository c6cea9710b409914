// A particle emitter drawn with one sprite. Its behaviour comes from a particle
// description: a 128-byte record, usually a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/helpers/oakColorRGB.h"
#include "platform/helpers/oakRect.h"
#include "platform/helpers/oakVector.h"
#include "platform/oak/oak.h"
#include "platform/utils/ScriptObject.h"

class oakSprite;

#define MAX_PARTICLES 500

struct oakParticle {
    oakVector vecLocation;
    oakVector vecVelocity;

    float fGravity;
    float fRadialAccel;
    float fTangentialAccel;

    float fSpin;
    float fSpinDelta;

    float fSize;
    float fSizeDelta;

    oakColorRGB colColor;
    oakColorRGB colColorDelta;

    float fAge;
    float fTerminalAge;
};

// The particle description. Every pair is a range that each particle draws from.
struct oakParticleSystemInfo {
    oakSprite* sprite;  // draws every particle; not owned
    int nEmission;      // particles per second
    float fLifetime;    // of the system, in seconds; -1 for ever

    float fParticleLifeMin;
    float fParticleLifeMax;

    float fDirection;  // radians
    float fSpread;     // radians
    bool bRelative;    // the direction follows the emitter's movement

    float fSpeedMin;  // pixels per second
    float fSpeedMax;

    float fGravityMin;  // pixels per second squared, added to the y velocity
    float fGravityMax;

    float fRadialAccelMin;
    float fRadialAccelMax;

    float fTangentialAccelMin;
    float fTangentialAccelMax;

    float fSizeStart;  // sprite scale factor
    float fSizeEnd;
    float fSizeVar;  // 0..1

    float fSpinStart;  // radians per second
    float fSpinEnd;
    float fSpinVar;  // 0..1

    oakColorRGB colColorStart;  // a negative r keeps the sprite's colour and animates only alpha
    oakColorRGB colColorEnd;
    float fColorVar;  // 0..1
    float fAlphaVar;  // 0..1
};

// The description file: 128 bytes, little-endian, floats of 32 bits. The first
// four bytes held a sprite address where the format comes from and are ignored.
enum { PARTICLE_INFO_FILE_SIZE = 128 };

// Reads the record field by field. Fewer than 128 bytes give a zeroed description
// (no sprite, nothing emitted) and false; bytes after the 128th are not read.
bool oakReadParticleInfo(const void* data, std::size_t size, oakParticleSystemInfo* info);
// Writes the record, its first four bytes zero.
void oakWriteParticleInfo(const oakParticleSystemInfo& info, std::uint8_t out[PARTICLE_INFO_FILE_SIZE]);

// Scripts hold a system (and its description) by handle: they end with the system.
class oakParticleSystem : public Tarrock::CScriptObject {
public:
    // A description file that cannot be read, or is shorter than 128 bytes, is
    // logged and leaves a system that never emits.
    oakParticleSystem(const char* filename, oakSprite* sprite);
    oakParticleSystem(const oakParticleSystemInfo* psi, oakSprite* sprite);
    oakParticleSystem(const oakParticleSystem& ps);
    oakParticleSystem& operator=(const oakParticleSystem& ps);
    ~oakParticleSystem();

    // Without a sprite nothing is drawn.
    void Render();
    void RenderAlpha(float alpha);

    void FireAt(float x, float y);
    void Fire();
    void Stop(bool bKillParticles = false);
    void Update(float fDeltaTime);
    void MoveTo(float x, float y);
    void Transpose(float x, float y) {
        fTx = x;
        fTy = y;
    }
    void SetScale(float scale) { fScale = scale; }
    void TrackBoundingBox(bool bTrack) { bUpdateBoundingBox = bTrack; }

    int GetParticlesAlive() const { return nParticlesAlive; }
    // The live particle i (0 .. alive - 1), or null.
    const oakParticle* GetParticle(int i) const {
        return i >= 0 && i < nParticlesAlive ? &particles[i] : nullptr;
    }
    float GetAge() const { return fAge; }
    void GetPosition(float* x, float* y) const {
        *x = vecLocation.x;
        *y = vecLocation.y;
    }
    void GetTransposition(float* x, float* y) const {
        *x = fTx;
        *y = fTy;
    }
    float GetScale() const { return fScale; }
    oakRect* GetBoundingBox(oakRect* rect) const;

    oakParticleSystemInfo info;

private:
    void Reset();
    void RenderParticles(bool withAlpha, float alpha);

    float fAge;
    float fEmissionResidue;

    oakVector vecPrevLocation;
    oakVector vecLocation;
    float fTx, fTy;
    float fScale;

    int nParticlesAlive;
    oakRect rectBoundingBox;
    bool bUpdateBoundingBox;

    oakParticle particles[MAX_PARTICLES];

    OAK* oak;
};
