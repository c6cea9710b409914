// The resource-script manager: every resource that the resource script names,
// made on first request and kept until it is purged or removed.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/oak/oak.h"
#include "platform/resource/ResDesc.h"

class oakSprite;
class oakAnimation;
class oakFont;
class oakParticleSystem;
class oakDistortionMesh;
class oakStringTable;

class oakResourceManager {
public:
    explicit oakResourceManager(const char* scriptname = nullptr);
    ~oakResourceManager();

    oakResourceManager(const oakResourceManager&) = delete;
    oakResourceManager& operator=(const oakResourceManager&) = delete;

    // A resource of the init group (group 1) that precaching left without its object:
    // the one whose making failed, or one not tried because an earlier one had failed.
    struct NotLoaded {
        int kind;
        std::string name;
        bool tried;
    };

    void ChangeScript(const char* scriptname = nullptr);
    // Whether every resource of group 1 was made; those that were not go to *notLoaded,
    // in the order precaching visits them.
    bool PrecacheInitGroup(std::vector<NotLoaded>* notLoaded = nullptr);
    void RemoveAll();
    void PurgeAll();

    // Made from the name as a file name when the script does not define it.
    void* GetResource(const char* name, int resgroup = 0);
    HTEXTURE GetTexture(const char* name, int resgroup = 0);
    HEFFECT GetEffect(const char* name, int resgroup = 0);
    HMUSIC GetMusic(const char* name, int resgroup = 0);
    HSTREAM GetStream(const char* name, int resgroup = 0);
    oakStringTable* GetStringTable(const char* name, int resgroup = 0);

    // Defined by the script only.
    HTARGET GetTarget(const char* name);
    oakSprite* GetSprite(const char* name);
    oakAnimation* GetAnimation(const char* name);
    oakFont* GetFont(const char* name);
    oakParticleSystem* GetParticleSystem(const char* name);
    oakDistortionMesh* GetDistortionMesh(const char* name);

    // The kind's name in the resource script ("Texture", "Sound", ...).
    static const char* KindName(int kind);

    // The first descriptor of the kind with exactly that name, or null.
    ResDesc* FindRes(int kind, const std::string& name) const;

    // Puts a descriptor at the head of its kind's list.
    void AddRes(int kind, std::unique_ptr<ResDesc> desc);

    // The kind's descriptors, newest first.
    typedef std::list<std::unique_ptr<ResDesc>> DescList;
    const DescList& List(int kind) const { return mRes[kind]; }

private:
    void ParseScript(const char* scriptname);
    std::uintptr_t GetScripted(int kind, const char* name);

    DescList mRes[RES_KINDS];
    OAK* mOak;
};
