#include "Tarrock/Console/Console.h"

#include <cstdlib>

namespace Tarrock {

namespace {
CConsole* gConsole = nullptr;
void DestroyConsole() {
    delete gConsole;
    gConsole = nullptr;
}
}  // namespace

CConsole* CConsole::Instance() {
    if (!gConsole) {
        gConsole = new CConsole();
        gConsole->SetVisible(false);
        std::atexit(&DestroyConsole);
    }
    return gConsole;
}

void CConsole::Print(const std::string& text) { mLines.push_back(text); }

}  // namespace Tarrock
