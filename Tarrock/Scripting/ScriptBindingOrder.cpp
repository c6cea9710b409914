/*
 * Holds the fixed order of the named binding registrations and turns a name into its place in that
 * order. The binding queue sorts pending registrations by this rank before running them, so this
 * list, not the order in which the files are linked, decides which runs first. The list is built
 * once, on first use.
 */
#include "Tarrock/Scripting/ScriptBindingOrder.h"

#include <algorithm>

// A new registration goes in after the registrations of its base classes.
const std::vector<std::string>& ScriptBindingOrder() {
    // A function-local static, so the list is ready even when a registration asks for it during
    // another file's static initialization.
    static const std::vector<std::string> order = {
        "RegisterTimerBinding",
        "RegisterSpriteAnimationBinding",
        "RegisterRenderClipperBinding",
        "RegisterEntityBinding",
        "RegisterEntityMediaBinding",
        "RegisterCompositionBinding",
        "RegisterCompositionSequenceBinding",
        "RegisterMouseHolderBinding",
        "RegisterCreditsTextBinding",
        "RegisterEffectorBinding",
        "RegisterAutoRegisterAnimationEffectorBinding",
        "RegisterFramesEffectorBinding",
        "RegisterAnimEntityBinding",
        "RegisterGUIControlBinding",
        "RegisterSliderBinding",
        "RegisterCheckBoxBinding",
        "RegisterTextFieldBinding",
        "RegisterTextEntityBinding",
        "RegisterButtonEntityBinding",
        "RegisterButtonEntityExBinding",
        "RegisterListboxBinding",
        "RegisterScreenEntityBinding",
        "RegisterScreenExBinding",
        "RegisterConsoleBinding",
        "RegisterScreenControllerBinding",
        "RegisterPlayerScriptApi",
        "RegisterGameScreenBinding",
        "RegisterScriptedGameScreenBinding",
        "RegisterLevelScreenBinding",
        "RegisterGameStateScriptApi",
        "RegisterPlayFieldBinding",
        "RegisterGameObjectBaseBinding",
        "RegisterGameObjectBinding",
        "RegisterParticleSystemEntityBinding",
        "RegisterSoundEntityBinding",
        "RegisterVoiceEntityBinding",
        "RegisterMusicEntityBinding",
        "RegisterAmbientSoundEntityBinding",
        "RegisterGameScriptApi",
        "RegisterResourcePreloadManagerScriptApi",
        "RegisterSystemBinding",
        "RegisterMovieEntityBinding",
        "RegisterVideoEntityBinding",
    };
    return order;
}

std::size_t ScriptBindingRank(const std::string& name) {
    const std::vector<std::string>& order = ScriptBindingOrder();
    // A linear search that returns the first match. A missing or empty name gives the end, so its
    // rank equals the list's size, 43 here, which places it after every listed name.
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}
