#include "Tarrock/Console/Console.h"

#include <cstdlib>

#include "framework/Engine/Engine.h"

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

void CConsole::UpdateRenderRegistration() {
    if (GetEntityEngine() && GetEntityEngine() == GetEngine()) CEntity::UpdateRenderRegistration();
}

}  // namespace Tarrock
