// Timer readings, random numbers, ini file and power status.
#include <cstdlib>

#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"

#define OAK_NOT_YET(name) System_Log("%s: not available yet", name)

float OAK_Impl::Timer_GetTime() { return fTime; }
float OAK_Impl::Timer_GetDelta() { return fDeltaTime; }
float OAK_Impl::Timer_GetFPS() { return fFPS; }

void OAK_Impl::_UpdatePowerStatus() {}

void OAK_Impl::Random_Seed(int) {}
int OAK_Impl::Random_Int(int min, int) {
    OAK_NOT_YET("Random_Int");
    return min;
}
float OAK_Impl::Random_Float(float min, float) {
    OAK_NOT_YET("Random_Float");
    return min;
}

void OAK_Impl::Ini_SetInt(const char*, const char*, int) { OAK_NOT_YET("Ini_SetInt"); }
int OAK_Impl::Ini_GetInt(const char*, const char*, int def_val) { return def_val; }
void OAK_Impl::Ini_SetFloat(const char*, const char*, float) { OAK_NOT_YET("Ini_SetFloat"); }
float OAK_Impl::Ini_GetFloat(const char*, const char*, float def_val) { return def_val; }
void OAK_Impl::Ini_SetString(const char*, const char*, const char*) { OAK_NOT_YET("Ini_SetString"); }
const char* OAK_Impl::Ini_GetString(const char*, const char*, const char* def_val) {
    szIniString = def_val ? def_val : "";
    return szIniString.c_str();
}

void OAK_Impl::_ApplyIcon() {}
