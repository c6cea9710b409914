// How scripts hold native objects. Every native object handed to Lua is wrapped in a
// ScriptHandle that carries the object's life token (or its owner's); a script that
// keeps an object past its end gets a script error with a traceback, never freed memory.
//
// The converters below make every T* and T& of a CScriptObject type go to Lua as a handle,
// so a binding only declares its class held by ScriptHandle<T>:
//   luabind::class_<CFoo, luabind::bases<CBase>, Tarrock::ScriptHandle<CFoo> >("CFoo")
// Every translation unit that binds or pushes such types must see this header (the script
// manager's header includes it).
#pragma once

#include <luabind/luabind.hpp>
// luabind's own headers, after the one that makes them complete.
#include <luabind/detail/instance_holder.hpp>
#include <luabind/detail/make_instance.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "Tarrock/Scripting/ScriptValue.h"
#include "platform/utils/ScriptObject.h"

namespace Tarrock {

// The text of the error raised for a dead object: "attempt to use a destroyed CEntity",
// named by the script class (and, where it differs, the class the object was made as).
std::string DestroyedObjectMessage(const std::type_info& dynamicType, const std::type_info& staticType);

template <class T>
class ScriptHandle {
public:
    typedef T element_type;

    ScriptHandle() = default;

    // Takes over an object a script's class constructor has just made: this handle owns it
    // and Lua's collector deletes it with the handle, unless the object's OnScriptConstructed
    // has handed it to another owner. Only for new objects; an existing
    // object is handed out with MakeScriptHandle or the two-argument form.
    explicit ScriptHandle(T* p) : mPtr(p), mToken(p ? p->GetLifeToken() : LifeTokenPtr()), mType(TypeOf(p)) {
        if (p && !static_cast<CScriptObject*>(const_cast<typename std::remove_const<T>::type*>(p))->OnScriptConstructed())
            mOwned.reset(p, ScriptOwnedDeleter{mToken});
    }

    // An existing object whose life is the token's: its own, or its owner's for a part that
    // dies with its owner.
    ScriptHandle(T* p, LifeTokenPtr token) : mPtr(p), mToken(std::move(token)), mType(TypeOf(p)) {}

    // An object whose life for scripts has ended while native code still hands it on (a
    // screen telling of its end from its destructor): nothing of it is read, not even its
    // class, so it goes as the class it is handed on as.
    static ScriptHandle Ended(T* p, LifeTokenPtr token) {
        ScriptHandle handle;
        handle.mPtr = p;
        handle.mToken = std::move(token);
        return handle;
    }

    // A handle of a derived class converts to one of its base, sharing token and ownership.
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    ScriptHandle(const ScriptHandle<U>& other)
        : mPtr(other.RawPointer()), mToken(other.Token()), mOwned(other.Owned()), mType(other.Type()) {}

    bool IsAlive() const { return mPtr && mToken && mToken->alive; }

    // The object; throws std::runtime_error once it is gone.
    T* Get() const {
        if (!mPtr) return nullptr;
        if (!mToken || !mToken->alive) throw std::runtime_error(DestroyedObjectMessage(*mType, typeid(T)));
        return mPtr;
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // For comparisons only: never dereference it.
    T* RawPointer() const { return mPtr; }
    const LifeTokenPtr& Token() const { return mToken; }
    const std::shared_ptr<T>& Owned() const { return mOwned; }
    const std::type_info* Type() const { return mType; }

private:
    // What the collector runs for an object the script made: nothing when the object has
    // already gone (its token says so) or has been handed to another owner since.
    struct ScriptOwnedDeleter {
        LifeTokenPtr token;
        void operator()(T* p) const {
            if (!token || !token->alive) return;
            if (static_cast<const CScriptObject*>(p)->IsOwnedElsewhere()) return;
            DeleteScriptObject(const_cast<typename std::remove_const<T>::type*>(p));
        }
    };

    static const std::type_info* TypeOf(T* p) {
        if (!p) return &typeid(T);
        if constexpr (std::is_polymorphic<T>::value) return &typeid(*p);
        return &typeid(T);
    }

    T* mPtr = nullptr;
    LifeTokenPtr mToken;
    std::shared_ptr<T> mOwned;
    const std::type_info* mType = &typeid(T);
};

// What luabind calls to reach the object (found by argument-dependent lookup). Inside a
// bound function's entry point the exception becomes a Lua error.
template <class T>
T* get_pointer(const ScriptHandle<T>& h) {
    return h.Get();
}

// A handle of an existing object that lives on its own token.
template <class T>
ScriptHandle<T> MakeScriptHandle(T* p) {
    return ScriptHandle<T>(p, p ? p->GetLifeToken() : LifeTokenPtr());
}

// A handle of a part that dies with its owner (a particle system owned by its entity).
template <class T>
ScriptHandle<T> MakeScriptHandle(T* p, const CScriptObject& owner) {
    return ScriptHandle<T>(p, owner.GetLifeToken());
}

template <class T>
struct IsScriptObject : std::is_base_of<CScriptObject, typename std::remove_cv<T>::type> {};

// Who an object is, for comparing handles: its life token and its address as a script
// object, both taken while it still existed. Handles of one object stay equal after its
// end, and never equal a later object at the same address, which has a token of its own.
struct SScriptIdentity {
    const void* token = nullptr;
    const void* object = nullptr;
};

template <class T>
SScriptIdentity IdentityOf(const ScriptHandle<T>& handle) {
    SScriptIdentity identity;
    T* p = handle.RawPointer();
    identity.token = handle.Token().get();
    identity.object = static_cast<const void*>(p);
    if constexpr (IsScriptObject<T>::value) {
        if (p) {
            const CScriptObject* object = p;
            identity.object = object;
            // A part that lives on its owner's token is still itself.
            if (handle.IsAlive()) identity.token = object->GetLifeToken().get();
        }
    }
    return identity;
}

}  // namespace Tarrock

namespace luabind {
namespace detail {

// What Lua holds for every handle: luabind's own holder, which also answers with the
// object's identity, so that handles compare without reaching the object.
template <class T, class Pointee>
class pointer_holder<Tarrock::ScriptHandle<T>, Pointee> : public instance_holder {
public:
    typedef Tarrock::ScriptHandle<T> Handle;

    pointer_holder(Handle p, class_id dynamic_id, void* dynamic_ptr)
        : instance_holder(std::is_const<T>::value),
          m_p(std::move(p)),
          m_dynamic_id(dynamic_id),
          m_dynamic_ptr(dynamic_ptr),
          m_identity(Tarrock::IdentityOf(m_p)) {}

    std::pair<void*, int> get(cast_graph const& casts, class_id target) const override {
        if (target == registered_class<Handle>::id) return std::pair<void*, int>(&m_p, 0);
        if (target == registered_class<Tarrock::SScriptIdentity>::id)
            return std::pair<void*, int>(const_cast<Tarrock::SScriptIdentity*>(&m_identity), 0);
        // Throws once the object has gone.
        void* naked = const_cast<void*>(static_cast<const void*>(get_pointer(m_p)));
        if (!naked) return std::pair<void*, int>(static_cast<void*>(0), 0);
        return casts.cast(naked, registered_class<T>::id, target, m_dynamic_id, m_dynamic_ptr);
    }

    // A handle never gives its object away.
    void release() override { throw std::runtime_error("luabind: smart pointer does not allow ownership transfer"); }

private:
    mutable Handle m_p;
    class_id m_dynamic_id;
    void* m_dynamic_ptr;
    Tarrock::SScriptIdentity m_identity;
};

}  // namespace detail
}  // namespace luabind

namespace Tarrock {

namespace detail {

// An object whose life for scripts has ended, pushed without a look at it: a handle of the
// class it is handed on as, which fails every use.
template <class T>
void PushEndedScriptObject(lua_State* L, T* p, LifeTokenPtr token) {
    typedef typename std::remove_const<T>::type Bare;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &luabind::detail::class_map_tag);
    const luabind::detail::class_map& classes = *static_cast<luabind::detail::class_map*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    luabind::detail::class_rep* cls = classes.get(luabind::detail::registered_class<Bare>::id);
    if (!cls) throw std::runtime_error("Trying to use unregistered class");
    luabind::detail::object_rep* instance = luabind::detail::push_new_instance(L, cls);
    typedef luabind::detail::pointer_holder<ScriptHandle<T> > Holder;
    void* storage = instance->allocate(sizeof(Holder));
    instance->set_instance(new (storage) Holder(ScriptHandle<T>::Ended(p, std::move(token)),
                                                luabind::detail::registered_class<Bare>::id,
                                                const_cast<Bare*>(p)));
}

// Pushes the object as a handle, never as a raw pointer holder.
template <class T>
void PushScriptObject(lua_State* L, T* p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    const LifeTokenPtr& token = p->GetLifeToken();
    if (!token->alive) {
        PushEndedScriptObject(L, p, token);
        return;
    }
    luabind::detail::make_instance(L, MakeScriptHandle(p));
}

}  // namespace detail

// "__tostring" and "__eq" of every root script class (derived classes inherit them):
//   .def("__tostring", &Tarrock::ScriptObjectText).def("__eq", &Tarrock::ScriptObjectEquals)
// A dead object still prints and compares without its memory being reached; luabind's own
// versions of these two would reach it outside any error guard.
std::string ScriptObjectText(const luabind::argument& self);
bool ScriptObjectEquals(const luabind::argument& a, const luabind::argument& b);

}  // namespace Tarrock

namespace luabind {

template <class T>
struct default_converter<T*, typename std::enable_if<Tarrock::IsScriptObject<T>::value && !std::is_const<T>::value>::type>
    : detail::pointer_converter {
    using detail::pointer_converter::apply;
    void apply(lua_State* L, T* p) { Tarrock::detail::PushScriptObject(L, p); }
};

template <class T>
struct default_converter<T const*, typename std::enable_if<Tarrock::IsScriptObject<T>::value>::type>
    : detail::const_pointer_converter {
    using detail::const_pointer_converter::apply;
    void apply(lua_State* L, T const* p) { Tarrock::detail::PushScriptObject(L, p); }
};

template <class T>
struct default_converter<T&, typename std::enable_if<Tarrock::IsScriptObject<T>::value && !std::is_const<T>::value>::type>
    : detail::ref_converter {
    using detail::ref_converter::apply;
    void apply(lua_State* L, T& r) { Tarrock::detail::PushScriptObject(L, &r); }
};

template <class T>
struct default_converter<T const&, typename std::enable_if<Tarrock::IsScriptObject<T>::value>::type>
    : detail::const_ref_converter {
    using detail::const_ref_converter::apply;
    void apply(lua_State* L, T const& r) { Tarrock::detail::PushScriptObject(L, &r); }
};

// A pointer pushed as a const value (an index proxy's assignment takes its value so).
template <class T>
struct default_converter<T* const, typename std::enable_if<Tarrock::IsScriptObject<T>::value>::type>
    : default_converter<T*> {};

}  // namespace luabind
