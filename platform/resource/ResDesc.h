// The named resources of the resource script. A descriptor remembers how to make
// its object and makes it on the first request; freeing it returns the
// descriptor to that state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/oak/oak.h"

class oakResourceManager;

// Kind indices: the manager keeps one list per kind.
enum {
    RES_SCRIPT = 0,
    RES_RESOURCE = 1,
    RES_TEXTURE = 2,
    RES_EFFECT = 3,
    RES_MUSIC = 4,
    RES_STREAM = 5,
    RES_TARGET = 6,
    RES_SPRITE = 7,
    RES_ANIMATION = 8,
    RES_FONT = 9,
    RES_PARTICLE = 10,
    RES_DISTORT = 11,
    RES_STRTABLE = 12,
    RES_KINDS = 13,
};

class ResDesc {
public:
    ResDesc();
    // A copy is a new descriptor with the same settings: it takes its own core reference.
    ResDesc(const ResDesc& other);
    ResDesc& operator=(const ResDesc&) = delete;
    virtual ~ResDesc();

    // The object (or core handle), made when there is none yet; 0 when making it failed.
    virtual std::uintptr_t Get(oakResourceManager* rm) = 0;
    // Releases the object; the next Get makes it again.
    virtual void Free() = 0;

    std::string name;
    int resgroup = 0;
    std::uintptr_t handle = 0;

protected:
    OAK* oak;
};

// A script that has been read; only its name counts, so that it is read once.
class RScript : public ResDesc {
public:
    std::uintptr_t Get(oakResourceManager*) override { return 0; }
    void Free() override {}
};

// A whole file in memory.
class RResource : public ResDesc {
public:
    ~RResource() override { RResource::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
};

class RTexture : public ResDesc {
public:
    ~RTexture() override { RTexture::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
    bool mipmap = false;
};

class REffect : public ResDesc {
public:
    ~REffect() override { REffect::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
};

class RMusic : public ResDesc {
public:
    ~RMusic() override { RMusic::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
    int amplify = 50;
};

class RStream : public ResDesc {
public:
    ~RStream() override { RStream::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
};

class RTarget : public ResDesc {
public:
    ~RTarget() override { RTarget::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    int width = 256;
    int height = 256;
    bool zbuffer = false;
};

// The settings that sprites and animations share.
class RSprite : public ResDesc {
public:
    ~RSprite() override { RSprite::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string texname;
    float tx = 0, ty = 0, w = 0, h = 0;
    float hotx = 0, hoty = 0;
    int blend = BLEND_ALPHABLEND;
    std::uint32_t color = 0xFFFFFFFF;
    float z = 0.5f;
    bool bXFlip = false, bYFlip = false;
};

class RAnimation : public RSprite {
public:
    ~RAnimation() override { RAnimation::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    int frames = 1;
    float fps = 12.0f;
    int mode = 4;  // forwards, looping
};

class RFont : public ResDesc {
public:
    ~RFont() override { RFont::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
    bool mipmap = false;
    int blend = BLEND_ALPHABLEND;
    std::uint32_t color = 0xFFFFFFFF;
    float z = 0.5f;
    float scale = 1.0f;
    float proportion = 1.0f;
    float tracking = 0.0f;
    float spacing = 1.0f;
    float rotation = 0.0f;
};

class RParticle : public ResDesc {
public:
    ~RParticle() override { RParticle::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
    std::string spritename;
};

class RDistort : public ResDesc {
public:
    ~RDistort() override { RDistort::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string texname;
    float tx = 0, ty = 0, w = 0, h = 0;
    int cols = 2, rows = 2;
    int blend = BLEND_ALPHABLEND;
    std::uint32_t color = 0xFFFFFFFF;
    float z = 0.5f;
};

class RStringTable : public ResDesc {
public:
    ~RStringTable() override { RStringTable::Free(); }
    std::uintptr_t Get(oakResourceManager* rm) override;
    void Free() override;
    std::string filename;
};
