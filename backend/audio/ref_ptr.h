// Reference counting for the sound objects the engine shares: devices, sources,
// streams and files live as long as anyone holds a reference.
#pragma once

#include <atomic>
#include <utility>

namespace backend::audio {

class RefCounted {
public:
    void AddRef() { mCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int RefCount() const { return mCount.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<int> mCount{0};
};

// Holds one reference; copying adds one, destruction gives it back.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : mPtr(p) {  // NOLINT: implicit on purpose, like a raw pointer
        if (mPtr) mPtr->AddRef();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.mPtr) {}
    RefPtr(RefPtr&& o) noexcept : mPtr(std::exchange(o.mPtr, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() {
        if (mPtr) mPtr->Release();
    }
    RefPtr& operator=(RefPtr o) {
        std::swap(mPtr, o.mPtr);
        return *this;
    }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(const RefPtr& o) const { return mPtr == o.mPtr; }
    bool operator!=(const RefPtr& o) const { return mPtr != o.mPtr; }

private:
    T* mPtr = nullptr;
};

}  // namespace backend::audio
