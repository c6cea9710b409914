// The program's entry. Until the game's own application object stands, it runs the
// engine alone: a 1024x768 window, the frame loop over an empty entity tree, and the
// end of the process when the window closes.
#include "framework/Engine/Engine.h"
#include "platform/os/SaveFolder.h"

int main() {
    PlinthFramework::CEngine engine;
    engine.mScreenWidth = 1024.0f;
    engine.mScreenHeight = 768.0f;
    engine.mTitle = u"Oak Adventure";
    engine.mSaveFolder = ChooseSaveFolder("OakAdventure", ".");
    engine.SetupOak();
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    engine.mOak->System_SetStateBool(OAK_ZBUFFER, false);
    engine.mOak->System_SetStateInt(OAK_FPS, 0);
    if (!engine.Init()) return 1;
    engine.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    engine.Run();
    return 0;
}
