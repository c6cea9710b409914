// Script method calls: 1,000 entities, each a Lua object with an Update method,
// updated once a frame through CScriptManager::CallMethod, against the same 1,000
// calls made by a plain Lua loop over the same objects.
#include <cstdio>
#include <vector>

#include "Tarrock/Scripting/ScriptManager.h"
#include "bench/bench.h"

namespace bench {

namespace {

constexpr int kEntities = 1000;
constexpr int kFrames = 20;  // per turn
constexpr int kTurns = 41;

const char* kScript = R"(
class 'BenchEntity'
function BenchEntity:__init(i) self.x = i; self.age = 0 end
function BenchEntity:Update(dt) self.age = self.age + dt; self.x = self.x + 1 end
BenchEntities = {}
for i = 1, 1000 do BenchEntities[i] = BenchEntity(i) end
function BenchUpdateAll(dt)
    local e = BenchEntities
    for i = 1, #e do e[i]:Update(dt) end
end
)";

}  // namespace

bool RunScriptCalls(std::vector<Row>* rows) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    sm->RunString(kScript);
    lua_State* L = sm->GetState();
    std::vector<luabind::object> entities;
    luabind::object list = luabind::globals(L)["BenchEntities"];
    for (int i = 1; i <= kEntities; ++i) entities.push_back(list[i]);
    if (luabind::type(entities.back()) == LUA_TNIL) {
        std::fprintf(stderr, "script bench: the entities were not made\n");
        return false;
    }
    luabind::object updateAll = luabind::globals(L)["BenchUpdateAll"];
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
    engineTurn();
    luaTurn();
    std::vector<Sample> engine, reference;
    for (int k = 0; k < kTurns; ++k) {
        // The order swaps every turn, so that neither side always runs on a warmer cache.
        if (k % 2 == 0) {
            engine.push_back(engineTurn());
            reference.push_back(luaTurn());
        } else {
            reference.push_back(luaTurn());
            engine.push_back(engineTurn());
        }
    }
    rows->push_back(Row{"script Update call, 1000 entities", "ns", engine, reference, 1.3});
    return true;
}

}  // namespace bench
