#include "Tarrock/Console/Console.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <luabind/luabind.hpp>
#include <mutex>
#include <string_view>
#include <thread>

extern "C" {
#include <lauxlib.h>
}

#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/clipboard.h"
#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/fonts/oakFont.h"
#include "platform/helpers/oakDebugDraw.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {

namespace {

CConsole* gConsole = nullptr;
bool gDestroyerRegistered = false;

// Static initialisation runs on the main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

// Lines printed by other threads, waiting for the main thread.
std::mutex gPendingMutex;
std::vector<std::string> gPendingLines;

const char kHistoryFileName[] = "ConsoleHistory.txt";
const char kConsoleName[] = "app_console";
const float kConsoleZ = 10000.0f;
const float kConsoleLayer = 100.0f;
const float kScreenWidth = 1024.0f;
const std::uint32_t kLineColor = 0xFF00CC00u;
const std::uint32_t kInputColor = 0xFFFFFFFFu;
const float kLineScale = 0.7f;
const float kInputScale = 0.9f;
const float kTextLeft = 10.0f;
// The console's font has no glyph for a tab: a tab shows as spaces up to the next column
// that is a multiple of this.
const std::size_t kTabColumns = 8;
// What of an output line is drawn. The band is 1024 pixels wide and no glyph of the
// built-in font is narrower than 5 pixels at the output lines' scale, so the first 1024
// bytes of a line (256 characters at the least) reach past its right edge.
const std::size_t kDrawnLineBytes = 1024;

// Virtual-key codes of the keys the console handles.
const int kKeyTab = 9;
const int kKeyUp = 38;
const int kKeyDown = 40;
const int kKeyV = 86;
const int kKeyToggle = 192;

OAK* Core() { return OAK_Impl::Instance(); }

// A text line with a Windows line end read as the line itself.
void StripCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The line of a file's text that begins at *pos, as std::getline takes it: up to its
// line feed, which is passed over. False at the text's end.
bool NextLine(std::string_view text, size_t* pos, std::string* line) {
    if (*pos >= text.size()) return false;
    const size_t lf = text.find('\n', *pos);
    const size_t stop = lf == std::string_view::npos ? text.size() : lf;
    line->assign(text.data() + *pos, stop - *pos);
    *pos = lf == std::string_view::npos ? stop : stop + 1;
    return true;
}

// The input line is one line: a pasted line break (CR LF, LF or CR) becomes a space.
std::string AsOneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return line;
}

// The text a script function returned: a string (or number) result, empty otherwise.
// A failed call is reported by the script manager and counts as empty.
template <class... Args>
std::string CallForText(const char* name, const Args&... args) {
    CScriptManager* scripts = CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    std::string text;
    scripts->RunGuardedOn(
        L,
        [&] {
            luabind::object result = luabind::call_function<luabind::object>(L, name, args...);
            const int type = luabind::type(result);
            if (type == LUA_TSTRING || type == LUA_TNUMBER) {
                result.push(L);
                size_t len = 0;
                const char* s = lua_tolstring(L, -1, &len);
                text.assign(s, len);
            }
        },
        CScriptManager::CastFailure::Drop);
    return text;
}

// How many console lines are running (a line's command may run a file of lines).
int gRunningLines = 0;

// Lua's print, whose line also goes to the console while a console line runs: whoever
// typed the line reads the console, not the program's standard output, which keeps it too.
int PrintAlsoToConsole(lua_State* L) {
    const int count = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        if (!text) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1) line += '\t';
        line.append(text, len);
        lua_pop(L, 1);
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (gRunningLines > 0 && gConsole) gConsole->AddLine(line);
    return 0;
}

// An output line as the console shows it: tabs as spaces to the next tab stop, columns
// counted in characters. A line of tabs grows eightfold, so what is made stops once it
// passes the most a line keeps, and is cut as any long line is.
std::string ShownLine(std::string_view line) {
    if (line.find('\t') == std::string_view::npos) return CutLongText(line);
    std::string shown;
    std::size_t column = 0, i = 0;
    for (; i < line.size() && shown.size() <= kMaxKeptTextBytes; ++i) {
        const char c = line[i];
        if (c == '\t') {
            const std::size_t spaces = kTabColumns - column % kTabColumns;
            shown.append(spaces, ' ');
            column += spaces;
        } else {
            shown += c;
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        }
    }
    if (i == line.size() && shown.size() <= kMaxKeptTextBytes) return shown;
    shown.resize(Utf8PrefixLength(shown, kMaxKeptTextBytes));
    return shown + CutNote(line.size());
}

float SystemFontLineHeight() {
    CResourceManager::FontHandle font = CResourceManager::GetInstance()->GetFont(oakFont::kSystemFontName, true);
    return font.GetValue() ? font.GetValue()->GetHeight() : 0.0f;
}

}  // namespace

CConsole* CConsole::Instance() {
    if (gConsole) return gConsole;
    CConsole* console = new CConsole();
    // Set before any script runs: a script error during creation reaches this console.
    gConsole = console;
    if (!gDestroyerRegistered) {
        gDestroyerRegistered = true;
        std::atexit(&CConsole::DestroyAtExit);
    }
    PlinthFramework::CEngine* engine = console->GetEntityEngine();
    if (engine && engine == GetEngine() && engine->mEntityManager) {
        engine->mEntityManager->AddPending(console);
        console->mOwnedByManager = true;
        console->OnRegistered();
    }
    console->SetZ(kConsoleZ);
    console->SetLayer(kConsoleLayer);
    console->Stop();
    console->SetVisible(false);
    console->UpdateRenderRegistration();
    CScriptManager::Instance()->SetGlobal("Console", console);
    CScriptManager::Instance()->CallFunction("RegisterConsoleCommands");
    return gConsole;
}

CConsole* CConsole::Existing() { return gConsole; }

bool CConsole::RunningALine() { return gRunningLines > 0; }

void CConsole::DestroyAtExit() {
    // A console that an entity manager owns goes with the manager, and its destructor
    // clears the instance: nothing is deleted twice.
    if (gConsole && !gConsole->mOwnedByManager) DeleteScriptObject(gConsole);
}

CConsole::CConsole() {
    SetName(kConsoleName);
    PlinthFramework::CEngine* engine = GetEntityEngine();
    // Without a save folder there is nowhere to keep a history.
    if (engine && !engine->GetSaveFolder().empty()) mHistoryFile = engine->GetSaveFolder() + kHistoryFileName;
    LoadHistory();
}

CConsole::~CConsole() {
    SaveHistory();
    // Deleted by the entity manager, or at exit when no manager owns it: either way the
    // accessor must not hand out freed memory afterwards.
    if (gConsole == this) gConsole = nullptr;
}

void CConsole::Print(const std::string& text) {
    if (std::this_thread::get_id() != gMainThread) {
        std::lock_guard<std::mutex> lock(gPendingMutex);
        gPendingLines.push_back(text);
        return;
    }
    FlushPending();
    Instance()->AddLine(text);
}

void CConsole::FlushPending() {
    if (std::this_thread::get_id() != gMainThread) return;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(gPendingMutex);
        lines.swap(gPendingLines);
    }
    if (lines.empty()) return;
    CConsole* console = Instance();
    for (const std::string& line : lines) console->AddLine(line);
}

void CConsole::Destroy() {}

void CConsole::UpdateRenderRegistration() {
    // Only the entity manager that owns the console may list it for drawing, and only
    // while its engine is the one running: a console made without a manager must not be
    // left behind in a render list when it goes.
    if (mOwnedByManager && GetEntityEngine() && GetEntityEngine() == GetEngine()) CEntity::UpdateRenderRegistration();
}

void CConsole::Open() {
    // The game keeps the console hidden until it is wanted; a console that stayed hidden
    // would neither show an error nor take the answer to a blocked script.
    Show();
    SetVisible(true);
    UpdateRenderRegistration();
    Go();
}

void CConsole::AddLine(const std::string& text) {
    // Each line of the text is an output line (a last line feed ends the last line, as in
    // a file). Only the newest lines are kept, so the text is read from its end.
    std::vector<std::string_view> lines;  // newest first
    std::string_view rest(text);
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    for (;;) {
        const size_t feed = rest.rfind('\n');
        std::string_view line = feed == std::string_view::npos ? rest : rest.substr(feed + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (feed == std::string_view::npos || lines.size() == kMaxLines) break;
        rest = rest.substr(0, feed);
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) mLines.push_front(ShownLine(*line));
    while (mLines.size() > kMaxLines) mLines.pop_back();
}

void CConsole::LogNumber(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    AddLine(std::string(buffer, result.ptr));
}

std::vector<std::string> CConsole::GetLines() const { return std::vector<std::string>(mLines.rbegin(), mLines.rend()); }

void CConsole::RegisterCommand(const std::string& name) {
    for (const std::string& command : mCommands)
        if (command == name) return;
    mCommands.push_back(name);
}

void CConsole::ClearHistory() {
    mHistoryPos = 0;
    mHistory.clear();
}

void CConsole::Update(float) {
    if (!IsVisible()) return;
    OAK* oak = Core();
    if (!oak) return;
    oakInputEvent event;
    // While the console is shown it takes every input event: nothing else sees them.
    while (oak->Input_GetEvent(&event)) {
        if (event.type != INPUT_KEYDOWN) continue;
        if (!HandleKey(event)) OnChar(event.chr);
    }
}

void CConsole::TakeKeys() {
    OAK* oak = Core();
    if (!oak || mBlocked) return;
    // What the entity manager updates and what the console's update takes.
    auto takesInput = [this] { return mOwnedByManager && IsActive() && IsVisible(); };
    // Before the event in this frame: the game has had a key pressed or a button pressed or
    // let go (a control acts on a button's release); the open console has had a button
    // pressed or let go.
    bool gamePressed = false, consoleClicked = false;
    oakInputEvent event;
    for (int i = 0; oak->Input_PeekEvent(i, &event);) {
        if (event.type == INPUT_KEYDOWN && event.key == kKeyToggle && !(event.flags & OAKINP_REPEAT)) {
            // Opening now would pause what still has to take the keys typed or the clicks
            // made before this one. Closing now would bring back what the console paused
            // before the clicks on it went where a click on the open console goes (nowhere
            // when the console paused the game, to the game when an error opened it over a
            // game that runs on). Either way the key and what follows wait for the next frame.
            if (takesInput() ? consoleClicked : (gamePressed || oak->Input_CharsBefore(i) > 0)) {
                oak->Input_HoldEvents(i);
                return;
            }
            oak->Input_TakeEvent(i, &event);
            FireConsoleKey();
            continue;
        }
        if (takesInput()) {
            if (event.type == INPUT_KEYDOWN || event.type == INPUT_KEYUP) {
                oak->Input_TakeEvent(i, &event);
                if (event.type == INPUT_KEYDOWN && !HandleKey(event)) OnChar(event.chr);
                continue;
            }
            // The mouse's events are dropped by the update; its buttons stay in the key
            // table, as they always did.
            if (event.type == INPUT_MBUTTONDOWN || event.type == INPUT_MBUTTONUP) consoleClicked = true;
        } else if (event.type == INPUT_KEYDOWN || event.type == INPUT_MBUTTONDOWN || event.type == INPUT_MBUTTONUP) {
            gamePressed = true;
        }
        ++i;
    }
}

void CConsole::FireConsoleKey() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mEntityManager) return;
    // Each control that the entity manager updates in this frame, as its update would.
    // An action destroys nothing before the next update's reaping, so the copy holds.
    const std::vector<PlinthFramework::CEntity*> entities = engine->mEntityManager->GetUpdateList();
    for (PlinthFramework::CEntity* entity : entities) {
        CGUIControl* control = dynamic_cast<CGUIControl*>(entity);
        if (control && control->IsActive() && control->GetKeyEquivalent() == kKeyToggle) control->FireAction();
    }
}

bool CConsole::HandleKey(const oakInputEvent& event) {
    if (event.key < kKeyTab || event.key > kKeyToggle) return false;
    const bool ctrl = (event.flags & OAKINP_CTRL) != 0;
    switch (event.key) {
    case kKeyTab:
        Autocomplete();
        return true;
    case kKeyUp:
        if (ctrl) {
            // Not below nothing: the height is a count of pixels.
            const unsigned step = static_cast<unsigned>(SystemFontLineHeight());
            mHeight = mHeight > step ? mHeight - step : 0;
        } else if (mHistoryPos > 0) {
            if (mHistoryPos > mHistory.size()) mHistoryPos = static_cast<unsigned>(mHistory.size());
            if (mHistoryPos > 0) {
                --mHistoryPos;
                mInput = mHistory[mHistoryPos];
            }
        }
        return true;
    case kKeyDown:
        if (ctrl) {
            mHeight += static_cast<unsigned>(SystemFontLineHeight());
        } else {
            ++mHistoryPos;
            if (mHistoryPos < mHistory.size()) {
                mInput = mHistory[mHistoryPos];
            } else {
                mHistoryPos = static_cast<unsigned>(mHistory.size());
                mInput.clear();
            }
        }
        return true;
    case kKeyV:
        if (!ctrl) return false;
        {
            std::string text;
            if (backend::os::GetClipboardText(text)) mInput += AsOneLine(text);
        }
        return true;
    case kKeyToggle:
        return true;
    default:
        return false;
    }
}

void CConsole::OnChar(int chr) {
    if (chr == 8) {
        if (!mInput.empty()) mInput.pop_back();
        mPrefix = mInput;
    } else if (chr == 13) {
        std::string line = boost::algorithm::trim_copy(mInput);
        ProcessLine(line);
        mInput.clear();
        mPrefix.clear();
    } else if (chr >= 32 && chr <= 125) {
        mInput += static_cast<char>(chr);
        mPrefix = mInput;
    }
}

void CConsole::ProcessLine(const std::string& line) {
    if (mBlocked) {
        if (line == "y") mBlocked = false;
        return;
    }
    if (line.empty()) return;
    if (mHistory.empty() || mHistory.back() != line) mHistory.push_back(line);
    mHistoryPos = static_cast<unsigned>(mHistory.size());
    struct RunningLine {
        RunningLine() { ++gRunningLines; }
        ~RunningLine() { --gRunningLines; }
    } running;
    const std::string result = CallForText("ProcessConsoleCommand", line);
    if (!result.empty()) AddLine(result);
}

void CConsole::Autocomplete() {
    if (mInput.empty()) return;
    std::vector<std::string> candidates;
    for (const std::string& command : mCommands)
        if (command.compare(0, mPrefix.size(), mPrefix) == 0) candidates.push_back(command);
    if (!candidates.empty()) {
        std::vector<std::string> words;
        boost::algorithm::split(words, mInput, [](char c) { return c == ' '; });
        const std::string& first = words.front();
        size_t chosen = 0;
        for (size_t i = 0; i + 1 < candidates.size(); ++i)
            if (candidates[i] == first) {
                chosen = i + 1;
                break;
            }
        mInput = candidates[chosen] + " ";
        return;
    }
    lua_State* L = CScriptManager::Instance()->GetState();
    lua_getglobal(L, "GetAutocompletion");
    const bool isFunction = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!isFunction) return;
    const std::string input = mInput, prefix = mPrefix;
    mInput = CallForText("GetAutocompletion", input, prefix);
}

void CConsole::Render() {
    OAK* oak = Core();
    if (!oak) return;
    CResourceManager::FontHandle handle = CResourceManager::GetInstance()->GetFont(oakFont::kSystemFontName, true);
    oakFont* font = handle.GetValue();
    if (!font) return;
    const float lineHeight = font->GetHeight();
    const float height = static_cast<float>(mHeight);
    RenderDebugRect(oakDebugRectangle{0.0f, 0.0f, kScreenWidth, height + lineHeight});

    const float scale = font->GetScale();
    const std::uint32_t color = font->GetColor(), baseColor = font->GetBaseColor();
    font->SetColor(kLineColor);
    font->SetScale(kLineScale);
    const float x = GetX() + kTextLeft, y = GetY();
    int i = 1;
    for (const std::string& line : mLines) {
        const int shown = static_cast<int>(Utf8PrefixLength(line, kDrawnLineBytes));
        font->Printf(x, y + height - lineHeight * kLineScale * static_cast<float>(i), OAKTEXT_LEFT, "%.*s", shown,
                     line.c_str());
        ++i;
    }
    font->SetScale(kInputScale);
    font->SetColor(kInputColor);
    font->Printf(x, y + height, OAKTEXT_LEFT, "> %s_", mInput.c_str());
    font->SetScale(scale);
    font->SetColor(color);
    font->SetBaseColor(baseColor);
}

void CConsole::BlockExecution() {
    lua_State* L = CScriptManager::Instance()->GetState();
    std::string source = "?";
    int line = 0;
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sln", &ar)) {
        source = ar.source ? ar.source : "?";
        line = ar.currentline;
    }
    AddLine("Script execution blocked at " + source + " line: " + std::to_string(line) + ". Continue?");
    mBlocked = true;
    Open();

    OAK* oak = Core();
    if (!oak) {
        mBlocked = false;
        return;
    }
    mSavedFrameFunc = oak->System_GetStateFunc(OAK_FRAMEFUNC);
    oak->System_SetStateFunc(OAK_FRAMEFUNC, &CConsole::BlockedFrameFunc);
    oak->System_Start();
    // The nested loop also ends when the program is asked to quit (or could not run at
    // all): the game's own frame callback comes back, and the script goes on.
    if (mSavedFrameFunc) {
        oak->System_SetStateFunc(OAK_FRAMEFUNC, mSavedFrameFunc);
        mSavedFrameFunc = nullptr;
    }
    mBlocked = false;
}

bool CConsole::BlockedFrameFunc() {
    CConsole* console = gConsole;
    OAK* oak = Core();
    if (!console || !oak) return true;
    console->Update(oak->Timer_GetDelta());
    if (console->mBlocked) return false;
    oak->System_SetStateFunc(OAK_FRAMEFUNC, console->mSavedFrameFunc);
    console->mSavedFrameFunc = nullptr;
    return true;
}

bool CConsole::RunFile(const std::string& path) {
    // Only a regular file that can be read: a folder or a pipe in its place is refused at
    // once, with the file as the script named it and the reason; the line is not cut to a
    // fixed length, which would cut the reason off after a long path.
    backend::os::FileBlock text;
    if (!backend::os::ReadRegularFile(backend::os::ResolvePath(path), &text)) {
        const int error = errno;
        AddLine(std::string("Error") + ": " + path + ": " + std::strerror(error));
        return false;
    }
    size_t at = 0;
    std::string line;
    while (NextLine(text.view(), &at, &line)) {
        StripCarriageReturn(line);
        if (line.empty() || line[0] == ';') continue;
        ProcessLine(line);
    }
    return true;
}

void CConsole::LoadHistory() {
    if (mHistoryFile.empty()) return;
    // Only a regular file: a pipe in its place would hold the start-up for ever.
    backend::os::FileBlock text;
    if (!backend::os::ReadRegularFile(backend::os::ResolveOwnFilePath(mHistoryFile), &text)) return;
    size_t at = 0;
    std::string first;
    if (!NextLine(text.view(), &at, &first)) return;
    StripCarriageReturn(first);
    // The position is a plain decimal number; anything else means the file is not a
    // history, and none is taken from it.
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return;
    unsigned long long position = 0;
    for (char c : first) {
        position = position * 10 + static_cast<unsigned>(c - '0');
        if (position > 0xFFFFFFFFull) position = 0xFFFFFFFFull;
    }
    std::string line;
    while (NextLine(text.view(), &at, &line)) {
        StripCarriageReturn(line);
        mHistory.push_back(line);
    }
    mHistoryPos = static_cast<unsigned>(position < mHistory.size() ? position : mHistory.size());
}

void CConsole::SaveHistory() const {
    if (mHistoryFile.empty()) return;
    std::string text = std::to_string(mHistoryPos) + "\n";
    for (const std::string& entry : mHistory) text += entry + "\n";
    // Written beside the old file and renamed over it: a failed save leaves the old history whole.
    if (!backend::os::ReplaceFileContents(backend::os::ResolveOwnFilePath(mHistoryFile), text))
        CGameLog::Instance()->Warning("The console history could not be saved to " + HtmlEscape(mHistoryFile) + ": " +
                                      HtmlEscape(std::strerror(errno)));
}

}  // namespace Tarrock

bool RegisterConsoleBinding() {
    using namespace luabind;
    using PlinthFramework::CEntity;
    using Tarrock::CConsole;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CConsole, CEntity, Tarrock::ScriptHandle<CConsole> >("Console")
                  .def("Log", &CConsole::Log)
                  .def("Log", &CConsole::LogNumber)
                  .def("BlockExecution", &CConsole::BlockExecution)
                  .def("RegisterCommand", &CConsole::RegisterCommand)
                  .def("RunFile", &CConsole::RunFile)
                  .def("ClearHistory", &CConsole::ClearHistory)
                  .def("IsVisible", &CConsole::IsVisible)
                  .def("SetHeight", &CConsole::SetHeight)
                  .def("ElapsedTime", &CConsole::ElapsedTime)];
    lua_pushcfunction(L, &Tarrock::PrintAlsoToConsole);
    lua_setglobal(L, "print");
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterConsoleBinding)
