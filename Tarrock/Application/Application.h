// The engine's application object. It holds the one factory through which scenes
// create game objects by name, so that the game decides their concrete classes.
#pragma once

#include <boost/shared_ptr.hpp>

#include "framework/Engine/Engine.h"
#include "platform/utils/FactoryBase.h"

namespace Tarrock {

class CApplication : public PlinthFramework::CEngine {
public:
    CApplication();
    // Stops the texture preloader's thread and waits for it before the engine goes.
    virtual ~CApplication();

    // The engine's start-up, then the texture preloader, whose creation starts its
    // loader thread; false when the engine could not start.
    virtual bool Init();

    // Takes ownership; the factory held before goes once no caller holds a copy of it.
    void SetFactory(CFactoryBase* factory);
    // Empty until the game sets its factory.
    boost::shared_ptr<CFactoryBase> GetFactory() const;

protected:
    boost::shared_ptr<CFactoryBase> mFactory;
};

}  // namespace Tarrock
