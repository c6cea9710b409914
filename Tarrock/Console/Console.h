// The developer console: the place script output and script errors go.
#pragma once

#include <string>
#include <vector>

#include "framework/Entity/Entity.h"

namespace Tarrock {

class CConsole : public PlinthFramework::CEntity {
public:
    static CConsole* Instance();

    void Print(const std::string& text);
    // The console lives until the process ends and may outlive the engine it was made
    // under: it joins a render list only through the engine that exists now.
    void UpdateRenderRegistration() override;
    const std::vector<std::string>& GetLines() const { return mLines; }
    void Clear() { mLines.clear(); }

private:
    CConsole() = default;
    std::vector<std::string> mLines;
};

}  // namespace Tarrock
