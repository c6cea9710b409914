// The system clipboard's text, for pasting into the developer console.
#pragma once

#include <string>

namespace backend::os {

// True with the clipboard's text when it holds any; false and `text` unchanged otherwise.
bool GetClipboardText(std::string& text);

}  // namespace backend::os
