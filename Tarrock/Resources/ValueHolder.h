// Reference-counted handles for shared textures and fonts. The count lives in a
// holder that wraps the resource; every handle pointing at the holder is one
// reference. When the last reference goes the holder is handed back to its owner,
// which decides what to free. Counts change atomically: the texture preloader's
// thread takes and drops handles while the main thread uses the same textures.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Tarrock {

class CRefCounter {
public:
    CRefCounter() = default;
    CRefCounter(const CRefCounter&) = delete;
    CRefCounter& operator=(const CRefCounter&) = delete;
    virtual ~CRefCounter() = default;

    // Both return the count the change left.
    std::int32_t IncrementRef() { return mRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }
    std::int32_t DecrementRef() { return mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // Takes one reference only while the count is above 0; false when it was 0.
    bool DecrementRefIfHeld() {
        std::int32_t n = mRefCount.load(std::memory_order_acquire);
        while (n > 0)
            if (mRefCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
        return false;
    }
    std::int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }

private:
    std::atomic<std::int32_t> mRefCount{0};
};

// A shared value with its count. Deleting the holder does not free the value: that
// is the owner's business.
template <class T>
class CValueHolder : public CRefCounter {
public:
    explicit CValueHolder(const T& value = T()) : mValue(value) {}

    T& Get() { return mValue; }
    const T& Get() const { return mValue; }

private:
    T mValue;
};

// A handle: copied by value, one reference per non-empty handle. The guard
// protects this handle's own fields; two threads never use one handle object at
// once. The release callback runs under the guard, so a guard is always taken
// before the owner's own lock.
template <class T, class Owner>
class CValueHolderPointer {
public:
    typedef CValueHolder<T> Holder;
    typedef void (Owner::*ReleaseCallback)(Holder*);

    CValueHolderPointer() = default;

    // Bound to a holder by its owner: takes one reference.
    CValueHolderPointer(Holder* holder, Owner* owner, ReleaseCallback callback)
        : mHolder(holder), mOwner(owner), mCallback(callback) {
        AddRef();
    }

    // Bound to a holder whose count the owner has already raised for this handle.
    struct AdoptReference {};
    CValueHolderPointer(Holder* holder, Owner* owner, ReleaseCallback callback, AdoptReference)
        : mHolder(holder), mOwner(owner), mCallback(callback) {}

    CValueHolderPointer(const CValueHolderPointer& other)
        : mHolder(other.mHolder), mOwner(other.mOwner), mCallback(other.mCallback) {
        AddRef();
    }

    CValueHolderPointer& operator=(const CValueHolderPointer& other) {
        // Handing a holder to itself (or to a second handle of the same holder)
        // changes no count; releasing first could free the holder before re-taking it.
        if (this == &other) return *this;
        {
            std::lock_guard<std::mutex> lock(mGuard);
            if (mHolder == other.mHolder) {
                mOwner = other.mOwner;
                mCallback = other.mCallback;
                return *this;
            }
        }
        Release();
        std::lock_guard<std::mutex> lock(mGuard);
        mHolder = other.mHolder;
        if (mHolder) mHolder->IncrementRef();
        mOwner = other.mOwner;
        mCallback = other.mCallback;
        return *this;
    }

    virtual ~CValueHolderPointer() { Release(); }

    bool IsEmpty() const { return mHolder == nullptr; }
    explicit operator bool() const { return mHolder != nullptr; }

    // The holder, null for an empty handle.
    Holder* GetHolder() const { return mHolder; }
    // The held value; T() for an empty handle, so an empty handle is never followed.
    T GetValue() const { return mHolder ? mHolder->Get() : T(); }

    std::int32_t GetRefCount() const { return mHolder ? mHolder->GetRefCount() : 0; }

private:
    void AddRef() {
        std::lock_guard<std::mutex> lock(mGuard);
        if (mHolder) mHolder->IncrementRef();
    }

    // The release that takes the count from 1 to 0 hands the holder to its owner
    // (or deletes it when there is none) and forgets it.
    void Release() {
        std::lock_guard<std::mutex> lock(mGuard);
        if (!mHolder) return;
        Holder* holder = mHolder;
        mHolder = nullptr;
        if (holder->DecrementRef() != 0) return;
        if (mOwner && mCallback)
            (mOwner->*mCallback)(holder);
        else
            delete holder;
    }

    Holder* mHolder = nullptr;
    Owner* mOwner = nullptr;
    ReleaseCallback mCallback = nullptr;
    std::mutex mGuard;
};

}  // namespace Tarrock
