/*
 * Builds a player around its game state and sends every save of that state through WriteStateFile,
 * which writes the state, the preferences and a checksum over both into one file.
 */
#include "Tarrock/Saving/Player.h"

#include "Tarrock/Saving/XmlChecksum.h"

namespace Tarrock {

SPlayer::SPlayer(const std::string& playerName, const std::string& stateFile)
    : name(playerName), gameState(stateFile) {
    // The lambda captures this, so WriteXml and SaveAs on gameState write the player's full file
    // to the path they are given.
    gameState.SetFileWriter([this](const std::string& path) { return WriteStateFile(path); });
}

bool SPlayer::IsValidName(const std::string& name) {
    // Examples: ".save" and "a..b" fail, "a.b" passes, and bytes 0x80 and above are allowed.
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
                return false;
            default: break;
        }
    }
    return true;
}

bool SPlayer::WriteStateFile(const std::string& path, std::string* reason) const {
    XMLDocument doc("GameState");
    XMLDocument::XMLElement& root = *doc.GetRoot();
    gameState.SaveTo(root);
    preferences.WriteXml(root);
    boost::shared_ptr<XMLDocument::XMLElement> checksum(new XMLDocument::XMLElement("Checksum"));
    for (const auto& child : root.GetChildren())
        if (child->GetName() == "Data") checksum->AddAttribute("Value", ChecksumText(ComputeXmlChecksum(child.get())));
    root.AddElement(checksum);
    return doc.Save(path, reason);
}

}  // namespace Tarrock
