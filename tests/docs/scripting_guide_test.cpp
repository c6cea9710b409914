// The script author's guide, docs/scripting.md, names every Lua function, method, class
// and script file that the program calls or runs by name: the names are read from the
// program's sources as they stand, so a call added without a word in the guide fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Call {
    std::string name;
    std::string where;  // file:line
};

int LineOf(const std::string& text, std::size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The names in the program's sources that are handed to Lua to call or to run: global
// functions and methods called by name, the globals read for a call, the Lua classes the
// scripted screens make, and the script files run by name.
std::vector<Call> CallsIntoLua(const fs::path& source) {
    static const std::regex byName(
        R"re(\b(?:CallFunction|CallForText|CallMethod|CallLevel|Call|CallScriptFunction|CallScriptMethod|CallIfDefined|)re"
        R"re(call_function\s*<[^>;]*>|lua_getglobal|lua_getfield)\s*\(\s*(?:[\w.>\-]+(?:\(\))?\s*,\s*)?)re"
        R"re((?:-?\d+\s*,\s*)?"([A-Za-z_]\w*)")re");
    static const std::regex globalRead(R"re(\bglobals\s*\(\s*\w+\s*\)\s*\[\s*"([A-Za-z_]\w*)"\s*\](?!\s*=[^=]))re");
    static const std::regex scriptedScreen(R"re(\bCScriptedGameScreen\s*\(\s*"([^"]+)"\s*,\s*"([A-Za-z_]\w*)")re");
    static const std::regex runFile(R"re(\bRunFile\s*\(\s*"([^"]+)")re");
    // Lua's own library, which the error report and the screens' clean-up call.
    static const std::set<std::string> luaOwn = {"debug", "traceback", "collectgarbage"};

    std::vector<Call> calls;
    for (const char* layer : {"platform", "framework", "Tarrock", "src", "backend"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source / layer)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = ReadText(entry.path());
            const std::string file = fs::relative(entry.path(), source).string();
            auto collect = [&](const std::regex& pattern, std::initializer_list<int> groups) {
                for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
                    for (int group : groups)
                        if (!luaOwn.count((*m)[group].str()))
                            calls.push_back({(*m)[group].str(),
                                             file + ":" + std::to_string(LineOf(text, static_cast<std::size_t>(
                                                                                          m->position(group))))});
            };
            collect(byName, {1});
            collect(globalRead, {1});
            collect(scriptedScreen, {1, 2});
            collect(runFile, {1});
        }
    }
    return calls;
}

// Whether the text names the name as code or as a quoted name: `Name`, "Name", `Name(...)`.
bool Names(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const char before = at > 0 ? text[at - 1] : ' ';
        const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
        if ((before == '`' || before == '"') && (after == '`' || after == '"' || after == '('))
            return true;
    }
    return false;
}

TEST(ScriptingGuide, NamesEveryFunctionMethodClassAndFileTheProgramCallsInLua) {
    const fs::path source = OAK_SOURCE_DIR;
    const std::string guide = ReadText(source / "docs/scripting.md");
    ASSERT_FALSE(guide.empty()) << "no docs/scripting.md";
    const std::vector<Call> calls = CallsIntoLua(source);
    // The finder itself must see the calls it is meant to: a few that are known to be there.
    std::set<std::string> names;
    for (const Call& call : calls) names.insert(call.name);
    for (const char* known : {"StartApplication", "OnObjectMouseDown", "OnDefaultUpdate", "ScreenDidFinish",
                              "DisplayMessage", "OnDefaultLoaded", "CInventory", "data/Scripts/GameInit.lua"})
        EXPECT_TRUE(names.count(known)) << "the sources no longer show " << known << " as a call into Lua";
    for (const Call& call : calls)
        EXPECT_TRUE(Names(guide, call.name))
            << "docs/scripting.md does not name \"" << call.name << "\", which " << call.where << " calls";
}

}  // namespace
