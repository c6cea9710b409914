// The access path to the program's service objects: one instance per class,
// created on first use and destroyed when the process exits.
#pragma once

#include <cstdlib>
#include <type_traits>

#include "platform/utils/ScriptObject.h"

namespace Tarrock {

// Instances are destroyed in the reverse order of their first use, by the
// run-time library's exit list.
template <class T>
class CSingleton : public T {
public:
    static T* Instance() {
        if (!sInstance) {
            sInstance = new CSingleton<T>();
            std::atexit(&CSingleton<T>::Destroy);
        }
        return sInstance;
    }

    // Each instance made queues one call for the exit list: one destroyed before the end
    // and made again leaves a call that finds none.
    static void Destroy() {
        CSingleton<T>* instance = sInstance;
        if (!instance) return;
        sInstance = nullptr;
        if constexpr (std::is_base_of<CScriptObject, T>::value) instance->EndScriptLife();
        delete instance;
    }

private:
    CSingleton() = default;
    ~CSingleton() = default;

    static inline CSingleton<T>* sInstance = nullptr;
};

}  // namespace Tarrock
