#include "Tarrock/Application/Application.h"

namespace Tarrock {

CApplication::CApplication() = default;

CApplication::~CApplication() = default;

void CApplication::SetFactory(CFactoryBase* factory) { mFactory.reset(factory); }

boost::shared_ptr<CFactoryBase> CApplication::GetFactory() const { return mFactory; }

}  // namespace Tarrock
