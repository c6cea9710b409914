#include "Tarrock/Scripting/ScriptBindingQueue.h"

#include <cstdlib>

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

void CScriptBindingQueue::Add(BindingFunction fn, const std::string& name) { mQueue.push_back(Entry{fn, name}); }

void CScriptBindingQueue::RunPending() {
    if (mQueue.empty()) return;
    std::vector<Entry> local;
    local.swap(mQueue);
    // A registration that reaches the script manager meanwhile finds the queue empty;
    // one added now waits for the next call.
    for (const Entry& e : local) {
        if (e.fn) e.fn();
        mRanNames.push_back(e.name);
    }
}

CScriptBindingQueue::BindingFunction MakeBindingFunction(BindingRegistrationFunction fn) {
    if (!fn) return CScriptBindingQueue::BindingFunction();
    return [fn]() { CallRegistration(fn); };
}

bool BindingAutoRegistration(CScriptBindingQueue::BindingFunction fn, const char* name) {
    CScriptBindingQueue::Instance()->Add(fn, name ? name : "");
    return true;
}
