// A platform core for fuzz targets that need one: random numbers from the usual
// linear congruential generator, one named file served from memory, the log
// formatted into nothing, and every other operation doing nothing. A target that
// includes this defines oakCreate itself, so the core stub is not linked in.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/oak/oak.h"

namespace fuzz {

// FakeCore overrides every OAK method shown. Most return zero, null or false, so code that checks
// for failure sees a core with nothing to offer. Only Resource_Load, Resource_Free, the random
// methods and System_Log do any work. Resource_Load serves whatever ServeFile last stored.
class FakeCore : public OAK {
public:
    // Resource_Load of this name gives a copy of the bytes.
    void ServeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
        // Each call replaces the previous name and bytes, so one file at a time is served. assign
        // copies the data, so the caller's buffer need not outlive this call.
        mFileName = name;
        mFile.assign(reinterpret_cast<const char*>(data), size);
    }

    void Release() override {}
    void System_Log(const char* format, ...) override {
        // The message is formatted into this fixed buffer and then discarded. vsnprintf truncates
        // anything past 511 characters, so long messages cannot overrun it. The format and its
        // arguments are still consumed as a real log call would consume them.
        char line[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
    }
    void* Resource_Load(const char* filename, std::uint32_t* size) override {
        // A null name, or any name other than the served one, yields null just as a missing file
        // would. The comparison is by content, since mFileName is a std::string.
        if (!filename || mFileName != filename) return nullptr;
        // At least one byte is allocated, so even an empty served file gets a non-null block and
        // stays distinguishable from a missing one. memcpy of zero bytes copies nothing.
        void* copy = std::malloc(mFile.size() ? mFile.size() : 1);
        std::memcpy(copy, mFile.data(), mFile.size());
        // The size pointer is optional. The returned block comes from malloc, and Resource_Free
        // releases it with free.
        if (size) *size = static_cast<std::uint32_t>(mFile.size());
        return copy;
    }
    void Resource_Free(void* res) override { std::free(res); }
    // The seed is stored as unsigned, so a negative seed wraps; for example, -1 becomes
    // 4294967295.
    void Random_Seed(int seed) override { mSeed = static_cast<std::uint32_t>(seed); }
    int Random_Int(int min, int max) override {
        // The range is computed in long long so that max - min + 1 cannot overflow int;
        // Random_Int(INT_MIN, INT_MAX) gives 4294967296. When max is below min the range is not
        // positive and min is returned. Example from seed 0: the first Next() is 2531011, 2531011
        // % 6 is 1, so Random_Int(1, 6) returns 2.
        long long range = static_cast<long long>(max) - min + 1;
        return range > 0 ? static_cast<int>(min + static_cast<long long>(Next() % range)) : min;
    }
    float Random_Float(float min, float max) override {
        // Only the top 16 bits of the state are used, giving 0 to 65535, and they are scaled by
        // 1/65535. The fraction therefore spans 0 to 1 inclusive, so max itself can be returned.
        // From seed 0 the first state 2531011 shifted right by 16 is 38, so Random_Float(0, 1)
        // gives about 0.00058.
        return min + (max - min) * (static_cast<float>(Next() >> 16) * (1.0f / 65535.0f));
    }

    // The system calls all report failure or do nothing, so a target cannot start a frame loop
    // through this core.
    bool System_Initiate() override { return false; }
    void System_Shutdown() override {}
    bool System_Start() override { return false; }
    const char* System_GetErrorMessage() override { return nullptr; }
    bool System_Launch(const char*) override { return false; }
    void System_Snapshot(const char*) override {}
    bool System_IsActive() override { return false; }
    bool Gfx_CheckDeviceLost() override { return false; }
    void System_SetStateBool(oakBoolState, bool) override {}
    void System_SetStateFunc(oakFuncState, oakCallback) override {}
    void System_SetStateHwnd(oakHwndState, oakHwnd) override {}
    void System_SetStateInt(oakIntState, int) override {}
    void System_SetStateString(oakStringState, const char*) override {}
    void System_SetStateString(oakStringState, const char16_t*) override {}
    bool System_GetStateBool(oakBoolState) override { return false; }
    oakCallback System_GetStateFunc(oakFuncState) override { return nullptr; }
    oakHwnd System_GetStateHwnd(oakHwndState) override { return nullptr; }
    int System_GetStateInt(oakIntState) override { return 0; }
    const char* System_GetStateString(oakStringState) override { return nullptr; }
    const char16_t* System_GetStateWString(oakStringState) override { return nullptr; }
    // Packs and enumeration report nothing attached and nothing listed, so lookups rely on the
    // single served file.
    bool Resource_AttachPack(const char*, const char*) override { return false; }
    void Resource_RemovePack(const char*) override {}
    void Resource_RemoveAllPacks() override {}
    std::string Resource_MakePath(const char*) override { return {}; }
    const char* Resource_EnumFiles(const char*) override { return nullptr; }
    const char* Resource_EnumFolders(const char*) override { return nullptr; }
    void Ini_SetInt(const char*, const char*, int) override {}
    int Ini_GetInt(const char*, const char*, int) override { return 0; }
    void Ini_SetFloat(const char*, const char*, float) override {}
    float Ini_GetFloat(const char*, const char*, float) override { return 0; }
    void Ini_SetString(const char*, const char*, const char*) override {}
    const char* Ini_GetString(const char*, const char*, const char*) override { return nullptr; }
    float Timer_GetTime() override { return 0; }
    float Timer_GetDelta() override { return 0; }
    float Timer_GetFPS() override { return 0; }
    HEFFECT Effect_Load(const char*, std::uint32_t) override { return 0; }
    void Effect_Free(HEFFECT) override {}
    HCHANNEL Effect_Play(HEFFECT) override { return 0; }
    HCHANNEL Effect_PlayEx(HEFFECT, int, int, float, bool) override { return 0; }
    HMUSIC Music_Load(const char*, std::uint32_t) override { return 0; }
    void Music_Free(HMUSIC) override {}
    HCHANNEL Music_Play(HMUSIC, bool, int, int, int) override { return 0; }
    void Music_SetAmplification(HMUSIC, int) override {}
    int Music_GetAmplification(HMUSIC) override { return 0; }
    int Music_GetLength(HMUSIC) override { return 0; }
    void Music_SetPos(HMUSIC, int, int) override {}
    bool Music_GetPos(HMUSIC, int*, int*) override { return false; }
    void Music_SetInstrVolume(HMUSIC, int, int) override {}
    int Music_GetInstrVolume(HMUSIC, int) override { return 0; }
    void Music_SetChannelVolume(HMUSIC, int, int) override {}
    int Music_GetChannelVolume(HMUSIC, int) override { return 0; }
    HSTREAM Stream_Load(const char*, std::uint32_t) override { return 0; }
    void Stream_Free(HSTREAM) override {}
    HCHANNEL Stream_Play(HSTREAM, bool, int) override { return 0; }
    void Channel_SetPanning(HCHANNEL, int) override {}
    void Channel_SetVolume(HCHANNEL, int) override {}
    void Channel_SetPitch(HCHANNEL, float) override {}
    void Channel_Pause(HCHANNEL) override {}
    void Channel_Resume(HCHANNEL) override {}
    void Channel_Stop(HCHANNEL) override {}
    void Channel_PauseAll() override {}
    void Channel_ResumeAll() override {}
    void Channel_StopAll() override {}
    bool Channel_IsPlaying(HCHANNEL) override { return false; }
    float Channel_GetLength(HCHANNEL) override { return 0; }
    float Channel_GetPos(HCHANNEL) override { return 0; }
    void Channel_SetPos(HCHANNEL, float) override {}
    void Channel_SlideTo(HCHANNEL, float, int, int, float) override {}
    bool Channel_IsSliding(HCHANNEL) override { return false; }
    void Input_GetMousePos(float*, float*) override {}
    void Input_SetMousePos(float, float) override {}
    int Input_GetMouseWheel() override { return 0; }
    bool Input_IsMouseOver() override { return false; }
    bool Input_KeyDown(int) override { return false; }
    bool Input_KeyUp(int) override { return false; }
    bool Input_GetKeyState(int) override { return false; }
    const char* Input_GetKeyName(int) override { return nullptr; }
    int Input_GetKey() override { return 0; }
    int Input_GetChar() override { return 0; }
    bool Input_GetEvent(oakInputEvent*) override { return false; }
    bool Input_PeekEvent(int, oakInputEvent*) override { return false; }
    bool Input_TakeEvent(int, oakInputEvent*) override { return false; }
    void Input_HoldEvents(int) override {}
    int Input_CharsBefore(int) override { return 0; }
    int Input_GetKeyPresses(int) override { return 0; }
    // Drawing calls return false, null or 0 or do nothing. Gfx_StartBatch hands back no vertex
    // buffer, so callers that check it draw nothing.
    bool Gfx_BeginScene(HTARGET) override { return false; }
    void Gfx_EndScene() override {}
    void Gfx_ClearEx(std::uint32_t, float, std::uint32_t, std::uint32_t) override {}
    void Gfx_Clear(std::uint32_t) override {}
    void Gfx_RenderLine(float, float, float, float, std::uint32_t, float) override {}
    void Gfx_RenderTriple(const oakTriple*) override {}
    void Gfx_RenderQuad(const oakQuad*) override {}
    void Gfx_RenderTriangleList(const oakTriangleList*) override {}
    oakVertex* Gfx_StartBatch(int, HTEXTURE, HTEXTURE, int, int*) override { return nullptr; }
    void Gfx_FinishBatch(int) override {}
    void Gfx_SetClipping(int, int, int, int) override {}
    void Gfx_SetTransform(float, float, float, float, float, float, float) override {}
    HTARGET Target_Create(int, int, bool) override { return 0; }
    void Target_Free(HTARGET) override {}
    HTEXTURE Target_GetTexture(HTARGET) override { return 0; }
    // Every texture handle comes back as 0, sizes as 0, and Texture_Lock as null, so texture code
    // sees each creation or load as failed.
    HTEXTURE Texture_Create(int, int) override { return 0; }
    HTEXTURE Texture_Load(const char*, std::uint32_t, bool) override { return 0; }
    void Texture_Free(HTEXTURE) override {}
    int Texture_GetWidth(HTEXTURE, bool) override { return 0; }
    int Texture_GetHeight(HTEXTURE, bool) override { return 0; }
    int Texture_GetSize(HTEXTURE, bool) override { return 0; }
    std::uint32_t* Texture_Lock(HTEXTURE, bool, int, int, int, int) override { return nullptr; }
    void Texture_Unlock(HTEXTURE) override {}
    bool System_ToggleFullscreen() override { return false; }
    bool System_IsModeAvailable(bool, bool) override { return false; }

private:
    // This is a linear congruential step with multiplier 214013 and increment 2531011; unsigned
    // arithmetic wraps it modulo 2^32. It stores the new state and returns it. From seed 1 the
    // next state is 214013 + 2531011 = 2745024.
    std::uint32_t Next() { return mSeed = mSeed * 214013u + 2531011u; }

    // Without a call to Random_Seed the sequence is fixed and always starts at 2531011.
    std::uint32_t mSeed = 0;
    // These hold the served file's name and bytes. Only ServeFile sets them; Resource_Load reads
    // them.
    std::string mFileName;
    std::string mFile;
};

}  // namespace fuzz
