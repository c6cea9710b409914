// Message boxes for start-up problems, through SDL.
#pragma once

#include <string>

namespace backend::os {

// Shows a warning box with an OK button and waits for it, like a modal box on the
// desktop. Where no display can show it (no X11 or Wayland display, or SDL's
// offscreen or dummy video driver) nothing waits: it answers false and the caller
// writes the text to its log instead.
bool ShowWarningBox(const std::string& caption, const std::string& text);

// A start-up failure that ends the program, said where the user looks: one line on
// standard error always, and an error box (waited for) where a display can show one.
// The caller writes it to its logs.
void ReportStartupFailure(const std::string& caption, const std::string& text);

}  // namespace backend::os
