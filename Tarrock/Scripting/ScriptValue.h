// Lua values the engine keeps (actions, end actions, handlers, callbacks, script objects)
// are anchored on the main Lua state, whatever thread of Lua handed them over.
//
// A luabind::object remembers the lua_State it was made on and releases its registry
// reference there. Made from a value a coroutine passed in, that is the coroutine's own
// state, which Lua frees once the coroutine has ended and been collected: calling the value
// or dropping it later would run on freed memory. The registry is shared by every thread
// of a state, so the same reference serves from the main state, which lives as long as
// the scripts do.
//
// Every luabind::object a bound function takes is made on the main state by the converter
// below; what the engine keeps goes through KeepOnMainState as well, so that a value made
// any other way is anchored too. Every translation unit that binds functions taking
// luabind::object must see this header (the script-handle header includes it).
#pragma once

#include <luabind/luabind.hpp>
#include <type_traits>

namespace Tarrock {

// The value at the index of L's stack, held on L's main state.
luabind::object ObjectOnMainState(lua_State* L, int index);

// The same value held on its main state: what the engine keeps of a script's value. An
// empty object stays empty.
luabind::object KeepOnMainState(const luabind::object& value);

// Replaces the global `class` luabind::open installed in L (a main state) with one that
// makes the class on the main state whatever thread calls it: a class keeps references
// made on the state it is made on and releases them there when the state closes, which a
// coroutine's own state, freed once the coroutine is collected, does not live to see.
void MakeClassesOnMainState(lua_State* L);

template <class T>
struct IsLuaObject : std::is_same<typename std::remove_cv<typename std::remove_reference<T>::type>::type, luabind::object> {};

}  // namespace Tarrock

namespace luabind {

// luabind's own converter for objects, except that an object taken from Lua is made on the
// main state.
template <class T>
struct default_converter<T, typename std::enable_if<Tarrock::IsLuaObject<T>::value>::type> {
    typedef default_converter type;
    typedef boost::mpl::true_ is_native;

    int consumed_args() const { return 1; }

    template <class U>
    U apply(lua_State* L, detail::by_const_reference<U>, int index) {
        return Tarrock::ObjectOnMainState(L, index);
    }
    template <class U>
    U apply(lua_State* L, detail::by_value<U>, int index) {
        return Tarrock::ObjectOnMainState(L, index);
    }

    template <class U>
    static int match(lua_State* L, detail::by_const_reference<U>, int index) {
        return value_wrapper_traits<U>::check(L, index) ? (std::numeric_limits<int>::max)() / LUABIND_MAX_ARITY : -1;
    }
    template <class U>
    static int match(lua_State* L, detail::by_value<U>, int index) {
        return match(L, detail::by_const_reference<U>(), index);
    }

    void converter_postcall(...) {}

    template <class U>
    void apply(lua_State* L, U const& value) {
        value_wrapper_traits<U>::unwrap(L, value);
    }
};

}  // namespace luabind
