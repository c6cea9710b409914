/*
 * Moves six player settings between the struct and a Preferences element nested in a Data element.
 * WriteXml either updates an existing block in place or appends a full one, and UpdateFile wraps
 * it in loading and saving a file. ReadXml reads the same block back. kKeys is the single list of
 * keys; ValueText turns each key's value into text and IsKey filters an existing block's children.
 */
#include "Tarrock/Saving/Preferences.h"
#include "platform/utils/TextUtils.h"

#include <sstream>

namespace {

typedef Tarrock::XMLDocument::XMLElement Element;
typedef boost::shared_ptr<Element> ElementPtr;

const std::string kData = "Data";
const std::string kPreferences = "Preferences";
const std::string kMusicVolume = "MusicVolume";
const std::string kSoundVolume = "SoundVolume";
const std::string kVoiceVolume = "VoiceVolume";
const std::string kFullscreen = "Fullscreen";
// The key as the files have always spelt it.
const std::string kWidescreen = "Widescreem";
const std::string kCustomCursor = "CustomCursor";

// Returns the first child of that name only, so later duplicates are never seen; returns a null
// pointer when there is none.
ElementPtr FindChild(const Element& parent, const std::string& name) {
    for (const ElementPtr& child : parent.GetChildren())
        if (child->GetName() == name) return child;
    return ElementPtr();
}

// Volumes keep nine significant digits (0.7 is written 0.699999988); switches are 1 or 0.
std::string ValueText(const SPreferences& p, const std::string& key) {
    if (key == kMusicVolume) return boost::lexical_cast<std::string>(p.musicVolume);
    if (key == kSoundVolume) return boost::lexical_cast<std::string>(p.soundVolume);
    if (key == kVoiceVolume) return boost::lexical_cast<std::string>(p.voiceVolume);
    if (key == kFullscreen) return boost::lexical_cast<std::string>(p.fullScreen);
    if (key == kWidescreen) return boost::lexical_cast<std::string>(p.wideScreen);
    // Any key not matched above gets the custom cursor value; callers only pass names from kKeys.
    return boost::lexical_cast<std::string>(p.customCursor);
}

// Their order is the order of the children in a newly written block.
const std::string* const kKeys[] = {&kMusicVolume, &kSoundVolume, &kVoiceVolume,
                                    &kFullscreen,  &kWidescreen,  &kCustomCursor};

bool IsKey(const std::string& name) {
    for (const std::string* key : kKeys)
        if (*key == name) return true;
    return false;
}

}  // namespace

SPreferences::SPreferences()
    : musicVolume(0.5f), soundVolume(0.5f), voiceVolume(0.5f), fullScreen(true), wideScreen(false),
      customCursor(true) {}

void SPreferences::WriteXml(Element& element) const {
    ElementPtr data = FindChild(element, kData);
    if (!data) return;
    // An existing block keeps its layout: only children named by a key get new text, unknown
    // children stay, and a key missing from the block is not added.
    if (ElementPtr block = FindChild(*data, kPreferences)) {
        for (const ElementPtr& child : block->GetChildren())
            if (IsKey(child->GetName())) child->SetText(ValueText(*this, child->GetName()));
        return;
    }
    ElementPtr block(new Element(kPreferences));
    for (const std::string* key : kKeys) {
        ElementPtr child(new Element(*key));
        child->SetText(ValueText(*this, *key));
        block->AddElement(child);
    }
    // Appended as the last child of Data, after whatever was already there.
    data->AddElement(block);
}

void SPreferences::ReadXml(const std::string& path) {
    Tarrock::XMLDocument doc(kData);
    if (!doc.Load(path)) return;
    ElementPtr data = FindChild(*doc.GetRoot(), kData);
    // Takes the root's first Data, then its first Preferences; if either is missing, every value
    // stays as it was.
    ElementPtr block = data ? FindChild(*data, kPreferences) : ElementPtr();
    if (!block) return;
    // Each matching child overwrites in order, so with a key repeated the last one wins; unknown
    // names are ignored.
    for (const ElementPtr& child : block->GetChildren()) {
        const std::string& name = child->GetName();
        const std::string& text = child->GetText();
        if (name == kMusicVolume) musicVolume = Tarrock::ParseAngle(text);
        else if (name == kSoundVolume) soundVolume = Tarrock::ParseAngle(text);
        else if (name == kVoiceVolume) voiceVolume = Tarrock::ParseAngle(text);
        else if (name == kFullscreen) fullScreen = ParseBoolString(text);
        else if (name == kWidescreen) wideScreen = ParseBoolString(text);
        else if (name == kCustomCursor) customCursor = ParseBoolString(text);
    }
}

void SPreferences::UpdateFile(const std::string& path) const {
    Tarrock::XMLDocument doc(kData);
    // A file that cannot be loaded is left alone, and no file is created.
    if (!doc.Load(path)) return;
    WriteXml(*doc.GetRoot());
    doc.Save(path);
}

// Examples: "true" gives true and "0" gives false. "2" and "3x" give true because the stream reads
// the leading integer. "TRUE" and "" give false because no integer parses and value stays 0.
bool ParseBoolString(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    std::istringstream in(text);
    int value = 0;
    in >> value;
    return value != 0;
}
