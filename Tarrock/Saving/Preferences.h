// A player's settings, kept as the "Preferences" element inside the "Data" element of
// the player's state file.
#pragma once

#include <string>

#include "platform/xml/XMLDocument.h"

struct SPreferences {
    SPreferences();

    // Updates the "Preferences" element under the element's "Data" child, or appends a
    // new one with all six values; without a "Data" child nothing is written.
    void WriteXml(Tarrock::XMLDocument::XMLElement& element) const;
    // Takes the values found in the file; what is missing keeps its value.
    void ReadXml(const std::string& path);
    // Rewrites the preferences inside an existing file.
    void UpdateFile(const std::string& path) const;

    float musicVolume;
    float soundVolume;
    float voiceVolume;
    bool fullScreen;
    bool wideScreen;
    bool customCursor;
};

// "true" and "false", or an integer: non-zero is true. Anything else is false.
bool ParseBoolString(const std::string& text);
