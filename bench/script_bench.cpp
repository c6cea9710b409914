// Script method calls: 1,000 entities, each a Lua object with an Update method,
// updated once a frame through CScriptManager::CallMethod, against the same 1,000
// calls made by a plain Lua loop over the same objects. Two kinds of object: plain
// tables whose metatable is their class, as the game's scripts write them, and objects
// of a luabind class.
#include <cstdio>
#include <string>
#include <vector>

#include "Tarrock/Scripting/ScriptManager.h"
#include "bench/bench.h"

namespace bench {

namespace {

constexpr int kEntities = 1000;
constexpr int kFrames = 20;  // per turn

// A class as the game's scripts write one: a table that is its objects' metatable and
// makes them when called.
const char* kPlainTables = R"(
BenchTable = {}
BenchTable.__index = BenchTable
setmetatable(BenchTable, {
    __call = function(class, i)
        local self = setmetatable({}, class)
        self.x = i
        self.age = 0
        return self
    end
})
function BenchTable:Update(dt) self.age = self.age + dt; self.x = self.x + 1 end
BenchTables = {}
for i = 1, 1000 do BenchTables[i] = BenchTable(i) end
function BenchUpdateTables(dt)
    local e = BenchTables
    for i = 1, #e do e[i]:Update(dt) end
end
)";

const char* kClassObjects = R"(
class 'BenchEntity'
function BenchEntity:__init(i) self.x = i; self.age = 0 end
function BenchEntity:Update(dt) self.age = self.age + dt; self.x = self.x + 1 end
BenchEntities = {}
for i = 1, 1000 do BenchEntities[i] = BenchEntity(i) end
function BenchUpdateEntities(dt)
    local e = BenchEntities
    for i = 1, #e do e[i]:Update(dt) end
end
)";

// The entities in the global `list`, each called through the engine, against the global
// function `loop` calling them all from Lua.
bool AddRow(std::vector<Row>* rows, const std::string& name, const char* list, const char* loop) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    lua_State* L = sm->GetState();
    std::vector<luabind::object> entities;
    luabind::object all = luabind::globals(L)[list];
    for (int i = 1; i <= kEntities; ++i) entities.push_back(all[i]);
    luabind::object updateAll = luabind::globals(L)[loop];
    if (luabind::type(entities.back()) == LUA_TNIL || luabind::type(updateAll) != LUA_TFUNCTION) {
        std::fprintf(stderr, "script bench: the entities in %s were not made\n", list);
        return false;
    }
    const float dt = 0.016f;
    auto engineTurn = [&] {
        Stopwatch watch;
        for (int f = 0; f < kFrames; ++f)
            for (const luabind::object& e : entities) sm->CallMethod(e, "Update", dt);
        return watch.Stop(double(kFrames) * kEntities, 1e9);
    };
    auto luaTurn = [&] {
        Stopwatch watch;
        for (int f = 0; f < kFrames; ++f) {
            updateAll.push(L);
            lua_pushnumber(L, dt);
            lua_call(L, 1, 0);
        }
        return watch.Stop(double(kFrames) * kEntities, 1e9);
    };
    rows->push_back(Compare(name, "ns", 1.3, engineTurn, luaTurn));
    return true;
}

}  // namespace

bool RunScriptCalls(std::vector<Row>* rows) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    sm->RunString(kPlainTables);
    sm->RunString(kClassObjects);
    return AddRow(rows, "script Update call, 1000 plain tables", "BenchTables", "BenchUpdateTables") &&
           AddRow(rows, "script Update call, 1000 luabind objects", "BenchEntities", "BenchUpdateEntities");
}

}  // namespace bench
