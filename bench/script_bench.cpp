// Script method calls: 1,000 entities, each a Lua object with an Update method,
// updated once a frame through CScriptManager::CallMethod, against the cheapest protected
// calls of the same methods an engine can make from native code. Two kinds of object: plain tables whose
// metatable is their class, as the game's scripts write them, and objects of a luabind
// class. And the report of a script error with a huge message against one with a message
// of a little over the part a report keeps.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "Tarrock/Scripting/ScriptManager.h"
#include "bench/bench.h"
#include "platform/log/GameLog.h"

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
)";

const char* kClassObjects = R"(
class 'BenchEntity'
function BenchEntity:__init(i) self.x = i; self.age = 0 end
function BenchEntity:Update(dt) self.age = self.age + dt; self.x = self.x + 1 end
BenchEntities = {}
for i = 1, 1000 do BenchEntities[i] = BenchEntity(i) end
)";

// The entities in the global `list`, each called through the engine, against the cheapest
// calls an engine can make from native code: the error handler pushed once a frame, then
// for each object the method found with lua_getfield and called with lua_pcall under it.
// The same calls with the handler taken from the registry for every object, as a call
// from native code that keeps nothing on the stack between calls makes them, are
// measured too and printed above the table, not judged.
bool AddRow(std::vector<Row>* rows, const std::string& kind, const char* list, double goal) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    lua_State* L = sm->GetState();
    std::vector<luabind::object> entities;
    luabind::object all = luabind::globals(L)[list];
    for (int i = 1; i <= kEntities; ++i) entities.push_back(all[i]);
    if (luabind::type(entities.back()) == LUA_TNIL) {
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
    lua_pushcfunction(L, &Tarrock::CScriptManager::OnPcallError);
    const int handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    auto call = [&](const luabind::object& e, int handler) {
        e.push(L);
        lua_getfield(L, -1, "Update");
        lua_insert(L, -2);
        lua_pushnumber(L, dt);
        if (lua_pcall(L, 2, 0, handler) != 0) lua_pop(L, 1);
    };
    auto onceAFrameTurn = [&] {
        Stopwatch watch;
        for (int f = 0; f < kFrames; ++f) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
            const int handler = lua_gettop(L);
            for (const luabind::object& e : entities) call(e, handler);
            lua_pop(L, 1);
        }
        return watch.Stop(double(kFrames) * kEntities, 1e9);
    };
    auto perObjectTurn = [&] {
        Stopwatch watch;
        for (int f = 0; f < kFrames; ++f)
            for (const luabind::object& e : entities) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
                call(e, lua_gettop(L));
                lua_pop(L, 1);
            }
        return watch.Stop(double(kFrames) * kEntities, 1e9);
    };
    rows->push_back(
        Compare("script Update, " + kind + " vs handler once a frame", "ns", goal, engineTurn, onceAFrameTurn));
    const Row perObject = Compare("", "ns", 0, engineTurn, perObjectTurn, Rounds{15, 100, 10.0});
    std::printf("script Update, %s vs handler from the registry per object (not judged): %.3f (%.3f / %.3f ns)\n",
                kind.c_str(), Median(RoundRatios(perObject, &Sample::wall)), Median(perObject.engine, &Sample::wall),
                Median(perObject.reference, &Sample::wall));
    luaL_unref(L, LUA_REGISTRYINDEX, handlerRef);
    return true;
}

// A script error's report with a 100 MB message against one with a 64 KB message: a
// report keeps the start of a message and works on that alone, so both cost the same.
bool AddErrorReportRow(std::vector<Row>* rows) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    lua_State* L = sm->GetState();
    sm->RunString("function BenchRaise(text) error(text, 0) end");
    for (const auto& [global, size] : {std::pair<const char*, std::size_t>{"BenchHuge", 100u << 20},
                                       std::pair<const char*, std::size_t>{"BenchKept", 64u << 10}}) {
        const std::string text(size, 'x');
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, global);
    }
    // Each turn starts a fresh log of its own, so that the file does not grow through the
    // rounds.
    const std::string log =
        (std::filesystem::temp_directory_path() / ("oak_bench_reports_" + std::to_string(getpid()) + ".html")).string();
    constexpr int kReports = 10;  // per turn
    auto turn = [&](const char* chunk) {
        return [&, chunk] {
            std::remove(log.c_str());
            CGameLog::Instance()->SetFile(log);
            Stopwatch watch;
            // Each report whole: the same error again would only be counted.
            for (int i = 0; i < kReports; ++i) {
                sm->ForgetRepeatedErrors();
                sm->RunString(chunk);
            }
            return watch.Stop(kReports, 1e3);
        };
    };
    rows->push_back(Compare("script error report, 100 MB against 64 KB", "ms", 1.1, turn("BenchRaise(BenchHuge)"),
                            turn("BenchRaise(BenchKept)")));
    std::remove(log.c_str());
    sm->RunString("BenchHuge, BenchKept, BenchRaise = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    return true;
}

}  // namespace

bool RunScriptCalls(std::vector<Row>* rows) {
    Tarrock::CScriptManager* sm = Tarrock::CScriptManager::Instance();
    sm->RunString(kPlainTables);
    sm->RunString(kClassObjects);
    return AddRow(rows, "1000 plain tables", "BenchTables", 1.15) &&
           AddRow(rows, "1000 luabind objects", "BenchEntities", 1.3) && AddErrorReportRow(rows);
}

}  // namespace bench
