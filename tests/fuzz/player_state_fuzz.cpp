// Loads any input as a player's state file, as the game does at start-up (the checksum
// test, the game state, the settings), then writes the player back as the game saves it:
// what the game writes it must read back whole and accept by its own checksum, or the
// next start would take the player's file for damaged and delete it.
#include <cstdlib>

#include "Tarrock/Saving/Player.h"
#include "Tarrock/Saving/XmlChecksum.h"
#include "fuzz_input.h"

using Tarrock::CGameState;
using Tarrock::XMLDocument;

namespace {

bool SameStates(const CGameState::Tags& a, const CGameState::Tags& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.size() != j->second.size()) return false;
        for (auto s = i->second.begin(), t = j->second.begin(); s != i->second.end(); ++s, ++t) {
            if (s->first != t->first || s->second->GetSize() != t->second->GetSize()) return false;
            for (unsigned k = 0; k < s->second->GetSize(); ++k)
                if (s->second->Get(k) != t->second->Get(k)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    {
        XMLDocument doc("GameState");
        doc.Load(file.path());
        Tarrock::CheckXmlChecksum(doc, "Data");
    }
    Tarrock::SPlayer player("fuzz", file.path());
    player.preferences.ReadXml(file.path());

    const std::string saved = fuzz::ScratchFolder() + "fuzz_state.xml";
    if (!player.WriteStateFile(saved)) std::abort();
    XMLDocument back("GameState");
    if (!back.Load(saved) || Tarrock::CheckXmlChecksum(back, "Data")) std::abort();
    CGameState reloaded(saved);
    if (!SameStates(player.gameState.GetTags(), reloaded.GetTags())) std::abort();
    return 0;
}
