#include "Tarrock/Application/Application.h"

#include "Tarrock/Resources/ResourcePreloadManager.h"

namespace Tarrock {

CApplication::CApplication() = default;

CApplication::~CApplication() {
    // The loader may be in the middle of a load through the core: it must be gone
    // before the engine releases the core. The preloader itself stays until exit.
    if (CResourcePreloadManager* preloader = CResourcePreloadManager::Existing()) {
        preloader->Stop();
        preloader->Join();
    }
}

bool CApplication::Init() {
    if (!CEngine::Init()) return false;
    CResourcePreloadManager::Instance();
    return true;
}

void CApplication::SetFactory(CFactoryBase* factory) { mFactory.reset(factory); }

boost::shared_ptr<CFactoryBase> CApplication::GetFactory() const { return mFactory; }

}  // namespace Tarrock
