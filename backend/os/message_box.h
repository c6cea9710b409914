// Message boxes for start-up problems, through SDL.
#pragma once

#include <string>

namespace backend::os {

// Shows a warning box with an OK button and waits for it, like a modal box on the
// desktop. Where no display can show it (no X11 or Wayland display, or SDL's
// offscreen or dummy video driver) nothing waits: it answers false and the caller
// writes the text to its log instead.
// While a box is up, SIGINT and SIGTERM close it and then do what they do at other
// times (SDL's handler asks the program to quit; without a handler they end it); a box
// closed so answers false too, nobody having read it. A program already asked to quit
// (one of them came before the box, and SDL's handler took it) shows no box: false at once.
bool ShowWarningBox(const std::string& caption, const std::string& text);

// A start-up failure that ends the program, said where the user looks: one line on
// standard error always, and an error box (waited for, and closed by SIGINT and SIGTERM
// as above) where a display can show one. The caller writes it to its logs.
void ReportStartupFailure(const std::string& caption, const std::string& text);

}  // namespace backend::os
