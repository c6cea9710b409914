// The delayed-call list the study and its panel share (data/Scripts/Tasks.lua), run in a
// Lua state of its own: what is due runs in the order it was asked for, on the update by
// which its delay has passed; a call asked for while the list runs waits for the next
// update; Clear drops what still waits.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

namespace {

class TasksScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        const std::string script = std::string(OAK_SOURCE_DIR) + "/data/Scripts/Tasks.lua";
        ASSERT_EQ(luaL_dofile(L, script.c_str()), 0) << lua_tostring(L, -1);
        Run("ran = {} tasks = Tasks.New()\n"
            "function Note(name) return function() table.insert(ran, name) end end");
    }
    void TearDown() override { lua_close(L); }

    void Run(const std::string& chunk) { ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1); }
    // The calls run since the last look, in order.
    std::string Ran() {
        Run("result = table.concat(ran, ',') ran = {}");
        lua_getglobal(L, "result");
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

TEST_F(TasksScriptTest, DueCallsRunInTheOrderAskedOnTheUpdateByWhichTheirDelayHasPassed) {
    Run("tasks:After(0.5, Note('late')) tasks:After(0.25, Note('first')) tasks:After(0.25, Note('second'))"
        " tasks:After(0, Note('now'))");
    Run("tasks:Run(0)");
    EXPECT_EQ(Ran(), "now");
    Run("tasks:Run(0.125)");
    EXPECT_EQ(Ran(), "");
    Run("tasks:Run(0.125)");
    EXPECT_EQ(Ran(), "first,second") << "a delay that has just passed is due";
    Run("tasks:Run(1)");
    EXPECT_EQ(Ran(), "late");
    Run("tasks:Run(1)");
    EXPECT_EQ(Ran(), "") << "each call runs once";
}

TEST_F(TasksScriptTest, ACallAskedForWhileTheListRunsWaitsForTheNextUpdate) {
    Run("tasks:After(0, function() table.insert(ran, 'outer') tasks:After(0, Note('inner')) end)");
    Run("tasks:Run(0.5)");
    EXPECT_EQ(Ran(), "outer");
    Run("tasks:Run(0)");
    EXPECT_EQ(Ran(), "inner");
}

TEST_F(TasksScriptTest, ClearDropsTheCallsThatStillWait) {
    Run("tasks:After(0.25, Note('dropped')) tasks:After(1, Note('dropped too'))");
    Run("tasks:Clear() tasks:Run(2)");
    EXPECT_EQ(Ran(), "");
    Run("tasks:After(0, Note('later')) tasks:Run(0)");
    EXPECT_EQ(Ran(), "later") << "the list takes calls again";
}

}  // namespace
