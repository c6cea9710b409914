// The queue of script-binding functions that every bound source file fills from a
// static initialiser; the script manager empties it before the first script line runs.
#pragma once

#include <boost/function.hpp>
#include <string>
#include <vector>

class CScriptBindingQueue {
public:
    typedef boost::function<void()> BindingFunction;

    static CScriptBindingQueue* Instance();

    void Add(BindingFunction fn);
    void Add(BindingFunction fn, const std::string& name);
    // Runs what is queued in the order ScriptBindingOrder gives (Tarrock/Scripting/ScriptBindingOrder.h).
    void RunPending();
    // The same, at the cost of one flag when nothing waits: every call into Lua asks first.
    static void RunAnyPending() {
        if (sAnyPending) Instance()->RunPending();
    }

    // Queues every registration that has run once more, for a fresh Lua state that has
    // none of them yet, in front of anything still waiting.
    void RequeueForNewState();

    // The names of the registrations that have run into the current state, in order;
    // for diagnostics and tests.
    const std::vector<std::string>& RanNames() const { return mRanNames; }
    size_t PendingCount() const { return mQueue.size(); }

private:
    struct Entry {
        BindingFunction fn;
        std::string name;
    };
    std::vector<Entry> mQueue;
    // Whether mQueue holds anything.
    static inline bool sAnyPending = false;
    std::vector<Entry> mRan;
    std::vector<std::string> mRanNames;
};

typedef bool (*BindingRegistrationFunction)();

// Wraps a registration function; an empty function object for null.
CScriptBindingQueue::BindingFunction MakeBindingFunction(BindingRegistrationFunction fn);

// Queues a registration function; called from each bound source file's static initialiser.
bool BindingAutoRegistration(CScriptBindingQueue::BindingFunction fn, const char* name = "");

// One line per bound source file: queues its registration during static initialisation.
#define OAK_AUTO_REGISTER_BINDING(fn)                                                   \
    namespace {                                                                         \
    const bool fn##_registered = BindingAutoRegistration(MakeBindingFunction(&fn), #fn); \
    }
