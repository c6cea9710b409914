// The script author's guide, docs/scripting.md, names every Lua function, method, class
// and script file that the program calls or runs by name: the names are read from the
// program's sources as they stand, so a call added without a word in the guide fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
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
    // Lua's own library, which the error report, the console's print and the screens' clean-up call.
    static const std::set<std::string> luaOwn = {"debug", "traceback", "collectgarbage", "tostring", "print"};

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

// The numbers of arguments each bound function or method takes, by its name, from the
// reference's lists ("- `Name(a: type, …) → result`"); several classes' methods of one name
// pool their forms.
std::map<std::string, std::set<int>> BoundArities(const std::string& reference) {
    static const std::regex form(R"re(\n- `([A-Za-z_]\w*)\(([^`)]*)\))re");
    std::map<std::string, std::set<int>> arities;
    for (std::sregex_iterator m(reference.begin(), reference.end(), form), end; m != end; ++m) {
        const std::string list = (*m)[2].str();
        if (list == "…") continue;  // a function whose arguments the reference cannot tell
        const int count = list.empty() ? 0 : 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
        arities[(*m)[1].str()].insert(count);
    }
    return arities;
}

// The calls written in the guide's inline code ("`obj:Name(a, b)`"), each with the number of
// its arguments: commas inside strings, tables and inner calls do not count.
struct GuideCall {
    std::string name, text;
    int arguments;
};
std::vector<GuideCall> InlineCalls(std::string guide) {
    // Code blocks show whole scripts, whose calls the program's own tests run.
    guide = std::regex_replace(guide, std::regex(R"re(```[\s\S]*?```)re"), "");
    // Markdown's code spans: a run of backticks up to the next run of as many ("`` ` ``").
    std::vector<std::string> spans;
    for (std::size_t at = guide.find('`'); at != std::string::npos;) {
        const std::size_t open = guide.find_first_not_of('`', at);
        if (open == std::string::npos) break;
        const std::string fence(open - at, '`');
        std::size_t close = guide.find(fence, open);
        while (close != std::string::npos && close + fence.size() < guide.size() && guide[close + fence.size()] == '`')
            close = guide.find(fence, guide.find_first_not_of('`', close));
        if (close == std::string::npos) break;
        spans.push_back(guide.substr(open, close - open));
        at = guide.find('`', close + fence.size());
    }
    static const std::regex call(R"re(([A-Za-z_]\w*)\()re");
    std::vector<GuideCall> calls;
    for (const std::string& code : spans) {
        for (std::sregex_iterator c(code.begin(), code.end(), call), end; c != end; ++c) {
            std::size_t at = static_cast<std::size_t>(c->position(0) + c->length(0));
            int depth = 1, commas = 0;
            bool any = false;
            char quote = 0;
            for (; at < code.size() && depth > 0; ++at) {
                const char ch = code[at];
                if (quote) {
                    if (ch == '\\') ++at;
                    else if (ch == quote) quote = 0;
                    continue;
                }
                if (ch == '"' || ch == '\'') quote = ch;
                else if (ch == '(' || ch == '{' || ch == '[') ++depth;
                else if (ch == ')' || ch == '}' || ch == ']') --depth;
                else if (ch == ',' && depth == 1) ++commas;
                if (depth > 0 && ch != ' ' && ch != '\n') any = true;
            }
            if (depth != 0) continue;  // the call runs on outside the span
            calls.push_back({(*c)[1].str(), code, any ? commas + 1 : 0});
        }
    }
    return calls;
}

TEST(ScriptingGuide, CallsTheEngineWithTheArgumentsItTakes) {
    const fs::path source = OAK_SOURCE_DIR;
    const std::string guide = ReadText(source / "docs/scripting.md");
    const std::map<std::string, std::set<int>> bound = BoundArities(ReadText(source / "docs/script-api.md"));
    ASSERT_TRUE(bound.count("CreateAnimationEffector") && bound.at("SetKey").count(3))
        << "the reference's lists no longer read as expected";
    const std::vector<GuideCall> calls = InlineCalls(guide);
    ASSERT_FALSE(calls.empty());
    for (const GuideCall& call : calls) {
        const auto forms = bound.find(call.name);
        if (forms == bound.end()) continue;  // the game's own functions and Lua's
        EXPECT_TRUE(forms->second.count(call.arguments))
            << "docs/scripting.md calls " << call.name << " with " << call.arguments << " argument(s) in `"
            << call.text << "`, which no form of it takes";
    }
}

}  // namespace
