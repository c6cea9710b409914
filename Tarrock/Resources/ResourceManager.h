// The engine's cache of textures and fonts. A texture is loaded once per file name
// (in its key form: lower case, backslashes) and freed when its last reference
// goes; a font is loaded once per name and stays cached. Both are handed out as
// reference-counted handles. The texture side is shared with the preloader's
// thread, behind the cache's mutex.
//
// The preloader's thread only decodes; the preloader hands what it decoded to the cache
// on the main thread (AdoptTexture), so no thread holds this cache's mutex through a
// decode or a file read that the main thread could wait for. A handle's guard is taken
// before this cache's mutex (the release callback). The cache never waits for a handle
// guard that another thread can hold: handles it issues are bound after its mutex is
// released.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Tarrock/Resources/ValueHolder.h"
#include "platform/oak/oak.h"

class oakFont;

namespace Tarrock {

struct STexturePrepared;

class CResourceManager {
public:
    typedef CValueHolder<HTEXTURE> TextureHolder;
    typedef CValueHolder<oakFont*> FontHolder;
    typedef CValueHolderPointer<HTEXTURE, CResourceManager> TextureHandle;
    typedef CValueHolderPointer<oakFont*, CResourceManager> FontHandle;

    // Made on the first call, on the main thread once the core's device exists;
    // lives until the process ends.
    static CResourceManager* GetInstance();
    // Ends the instance with everything it caches and gives back the core it was made
    // on, so that the next GetInstance makes a new one on the core running then. The
    // game keeps its one cache to the end; a process that ends its core and starts
    // another (each test with a core of its own) ends the cache first, when no handle
    // of it remains.
    static void DestroyInstance();

    // With keep the cache also takes a reference of its own for a texture it
    // loads now, given back by ReleaseTexture. A texture that was cached already
    // gets no kept reference: `keptTaken` (when given) says whether one was taken,
    // so that a caller gives back only what it took. A file that cannot be loaded
    // gives handles of texture 0, until its last reference goes.
    TextureHandle GetTexture(const std::string& name, bool keep = false, bool* keptTaken = nullptr);
    // GetTexture of a texture that is cached already; an empty handle, and no load,
    // when it is not.
    TextureHandle FindTexture(const std::string& name);
    // GetTexture with the file decoded beforehand (TexturePrepare of the name's key form):
    // the decoded picture becomes the texture, with its reports written now; when the
    // name was cached meanwhile, the cached texture is handed out and the decoded picture
    // dropped unreported.
    TextureHandle AdoptTexture(const std::string& name, STexturePrepared&& prepared, bool keep = false,
                               bool* keptTaken = nullptr);
    // Empty when the font file does not exist (named once in the core's log): test the
    // handle before drawing.
    FontHandle GetFont(const std::string& name, bool keep = false);
    // A new empty texture that no name reaches.
    TextureHandle CreateTexture(int width, int height);
    // Gives back one reference the cache kept for the named texture: the count
    // that remains, 0 when the texture was freed or is not cached. A texture for
    // which the cache keeps no reference is left as it is.
    int ReleaseTexture(const std::string& name);

    // Frees everything; only when no handle remains.
    void Clear();
    // Loads every cached texture's file again into the same texture.
    void ReloadTextures();
    // Bytes of all cached textures.
    int GetTextureMemory();

    HTEXTURE LoadTextureFile(const std::string& name);
    void FreeTextureHandle(HTEXTURE texture);

    // Release callbacks of the handles.
    void OnTextureHolderReleased(TextureHolder* holder);
    void OnFontHolderReleased(FontHolder* holder);

private:
    struct STextureHolder;

    CResourceManager();
    ~CResourceManager();

    // Called with the mutex held when a texture holder's count reached 0; frees it
    // unless a newer handle took it up again meanwhile.
    void OnTextureCountZero(STextureHolder* holder);
    void DestroyTextureHolder(STextureHolder* holder);
    // A handle of the named texture's cached holder; when there is none and `load` is
    // given, of a new one holding what it loads for the key, with a kept reference too if asked (said
    // in *keptTaken); else an empty handle. Look-up, load and map update are one step.
    TextureHandle TakeUp(const std::string& name, const std::function<HTEXTURE(const std::string& key)>& load,
                         bool keep, bool* keptTaken);

    OAK* mOak = nullptr;
    std::unordered_map<std::string, TextureHolder*> mTextures;
    std::unordered_map<std::string, FontHolder*> mFonts;
    // Font names asked for with no file on disk, each named once in the core's log.
    std::unordered_set<std::string> mFontsNotFound;
    std::mutex mMutex;
};

}  // namespace Tarrock
