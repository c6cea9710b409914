// The base of every native object a script can hold. Its life token outlives the object:
// whatever keeps a copy of the token (a script's handle) can ask whether the object still
// exists instead of reaching into freed memory.
#pragma once

#include <memory>

namespace Tarrock {

struct SLifeToken {
    bool alive = true;
};

typedef std::shared_ptr<SLifeToken> LifeTokenPtr;

class CScriptObject {
public:
    CScriptObject() : mLifeToken(std::make_shared<SLifeToken>()) {}
    // A copy is another object: it lives and dies on its own.
    CScriptObject(const CScriptObject&) : mLifeToken(std::make_shared<SLifeToken>()) {}
    CScriptObject& operator=(const CScriptObject&) { return *this; }
    virtual ~CScriptObject() { EndScriptLife(); }

    const LifeTokenPtr& GetLifeToken() const { return mLifeToken; }

    // Puts the object out of every script's reach for good: from here on a script's use of
    // it is an error. Its life for scripts must end before the first of its destructors
    // runs, since what a script would reach afterwards is half gone. So whoever deletes an
    // object calls this first (DeleteScriptObject does both), and so does the top of every
    // destructor that may run a script, for a delete nobody announced. A second call does
    // nothing.
    void EndScriptLife() { mLifeToken->alive = false; }

    // Called once when a script's class constructor has made this object. True when
    // something other than the script has taken it over; by default the script owns what it
    // makes, and its collector deletes the object once no script refers to it.
    virtual bool OnScriptConstructed() { return false; }
    // True once something other than the script has taken over an object the script made
    // (an entity handed to the entity manager later on): the script's collector then lets
    // it be.
    virtual bool IsOwnedElsewhere() const { return false; }

private:
    LifeTokenPtr mLifeToken;
};

// Deletes an object that scripts may hold, out of their reach from the start.
template <class T>
void DeleteScriptObject(T* object) {
    if (!object) return;
    object->EndScriptLife();
    delete object;
}

}  // namespace Tarrock
