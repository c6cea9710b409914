// The core's own sound layer.
#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

bool OAK_Impl::_SoundInit() {
    if (!bUseSound || hBass) return true;
    System_Log("Sound: not available yet");
    return true;
}
void OAK_Impl::_SoundDone() {}
void OAK_Impl::_SoundApplyVolumes() {}

HEFFECT OAK_Impl::Effect_Load(const char*, std::uint32_t) { return 0; }
void OAK_Impl::Effect_Free(HEFFECT) {}
HCHANNEL OAK_Impl::Effect_Play(HEFFECT) { return 0; }
HCHANNEL OAK_Impl::Effect_PlayEx(HEFFECT, int, int, float, bool) { return 0; }
HMUSIC OAK_Impl::Music_Load(const char*, std::uint32_t) { return 0; }
void OAK_Impl::Music_Free(HMUSIC) {}
HCHANNEL OAK_Impl::Music_Play(HMUSIC, bool, int, int, int) { return 0; }
void OAK_Impl::Music_SetAmplification(HMUSIC, int) {}
int OAK_Impl::Music_GetAmplification(HMUSIC) { return -1; }
int OAK_Impl::Music_GetLength(HMUSIC) { return -1; }
void OAK_Impl::Music_SetPos(HMUSIC, int, int) {}
bool OAK_Impl::Music_GetPos(HMUSIC, int*, int*) { return false; }
void OAK_Impl::Music_SetInstrVolume(HMUSIC, int, int) {}
int OAK_Impl::Music_GetInstrVolume(HMUSIC, int) { return -1; }
void OAK_Impl::Music_SetChannelVolume(HMUSIC, int, int) {}
int OAK_Impl::Music_GetChannelVolume(HMUSIC, int) { return -1; }
HSTREAM OAK_Impl::Stream_Load(const char*, std::uint32_t) { return 0; }
void OAK_Impl::Stream_Free(HSTREAM) {}
HCHANNEL OAK_Impl::Stream_Play(HSTREAM, bool, int) { return 0; }
void OAK_Impl::Channel_SetPanning(HCHANNEL, int) {}
void OAK_Impl::Channel_SetVolume(HCHANNEL, int) {}
void OAK_Impl::Channel_SetPitch(HCHANNEL, float) {}
void OAK_Impl::Channel_Pause(HCHANNEL) {}
void OAK_Impl::Channel_Resume(HCHANNEL) {}
void OAK_Impl::Channel_Stop(HCHANNEL) {}
void OAK_Impl::Channel_PauseAll() {}
void OAK_Impl::Channel_ResumeAll() {}
void OAK_Impl::Channel_StopAll() {}
bool OAK_Impl::Channel_IsPlaying(HCHANNEL) { return false; }
float OAK_Impl::Channel_GetLength(HCHANNEL) { return -1.0f; }
float OAK_Impl::Channel_GetPos(HCHANNEL) { return -1.0f; }
void OAK_Impl::Channel_SetPos(HCHANNEL, float) {}
void OAK_Impl::Channel_SlideTo(HCHANNEL, float, int, int, float) {}
bool OAK_Impl::Channel_IsSliding(HCHANNEL) { return false; }
