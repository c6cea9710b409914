// One of the program's service objects (reached through Tarrock::CSingleton: the string
// table, ...) that a test fills, dropped when the object goes: the next use makes a fresh
// one, as at the start of the program.
#pragma once

#include "platform/utils/Singleton.h"

namespace testing_support {

template <class T>
class ScopedFreshSingleton {
public:
    ScopedFreshSingleton() = default;
    ~ScopedFreshSingleton() { Tarrock::CSingleton<T>::Destroy(); }
    ScopedFreshSingleton(const ScopedFreshSingleton&) = delete;
    ScopedFreshSingleton& operator=(const ScopedFreshSingleton&) = delete;
};

}  // namespace testing_support
