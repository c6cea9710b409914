#include "Tarrock/Scripting/ScriptBindingQueue.h"

#include <algorithm>
#include <cstdlib>

#include "Tarrock/Scripting/ScriptBindingOrder.h"

namespace {
CScriptBindingQueue* gQueue = nullptr;

void DestroyQueue() {
    delete gQueue;
    gQueue = nullptr;
}

void CallRegistration(BindingRegistrationFunction fn) { fn(); }
}  // namespace

CScriptBindingQueue* CScriptBindingQueue::Instance() {
    if (!gQueue) {
        gQueue = new CScriptBindingQueue();
        std::atexit(&DestroyQueue);
    }
    return gQueue;
}

void CScriptBindingQueue::Add(BindingFunction fn) { Add(fn, std::string()); }

void CScriptBindingQueue::Add(BindingFunction fn, const std::string& name) {
    mQueue.push_back(Entry{fn, name});
    sAnyPending = true;
}

void CScriptBindingQueue::RunPending() {
    if (mQueue.empty()) return;
    std::vector<Entry> local;
    local.swap(mQueue);
    sAnyPending = false;
    // In the registrations' own order, not the order the build linked their files in;
    // unlisted ones after the listed, in the order they were added.
    std::stable_sort(local.begin(), local.end(), [](const Entry& a, const Entry& b) {
        return ScriptBindingRank(a.name) < ScriptBindingRank(b.name);
    });
    // A registration that reaches the script manager meanwhile finds the queue empty;
    // one added now waits for the next call.
    for (const Entry& e : local) {
        if (e.fn) e.fn();
        mRanNames.push_back(e.name);
        mRan.push_back(e);
    }
}

void CScriptBindingQueue::RequeueForNewState() {
    mQueue.insert(mQueue.begin(), mRan.begin(), mRan.end());
    sAnyPending = !mQueue.empty();
    mRan.clear();
    mRanNames.clear();
}

CScriptBindingQueue::BindingFunction MakeBindingFunction(BindingRegistrationFunction fn) {
    if (!fn) return CScriptBindingQueue::BindingFunction();
    return [fn]() { CallRegistration(fn); };
}

bool BindingAutoRegistration(CScriptBindingQueue::BindingFunction fn, const char* name) {
    CScriptBindingQueue::Instance()->Add(fn, name ? name : "");
    return true;
}
