// The sample game played from start to end through the real program: the game's
// application started in the built game folder, its own frame loop on a driven clock, and
// a player's mouse clicks and key presses arriving as SDL events. Every stage is checked
// as it is reached; the player's files, the HTML log and the shutdown counts at the end.
//
// The player takes the longest name the profile screen accepts, of its widest letter, and
// the name is checked to stay inside its field, its row of the list, the board and the
// screen, measured with the fonts and read back from the frame; the menu's greeting too.
//
// Two finds into the study, the player leaves by the panel's Menu button: the menu tells how
// far the player has come, and Continue brings the level back as it was left. Once the
// study is completed, the menu says so and offers to play it again.
//
// With OAK_PLAYTHROUGH_SHOTS set to a folder, the presented frame is saved there as a PNG
// at the menu, the profile screen empty and with the long name, the level before and after
// a find, the locked chest's message, the level's way out (the mouse on its Menu button),
// the menu telling the progress, the level resumed, the credits, and the menu telling that
// the study is completed (scripts/screenshots.sh); and, at another start, the profile screen
// telling that the players' list was found damaged.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Credits/CreditsText.h"
#include "Base/GameApp/GameApp.h"
#include "Base/GameManager/GameManager.h"
#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "Screens/Level/ObjectHitTest.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/GUI/ButtonEntity.h"
#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/GUI/ListboxEntityEx.h"
#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/GUI/TextField.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Saving/XmlChecksum.h"
#include "backend/gfx/device.h"
#include "framework/Entity/EntityManager.h"
#include "platform/fonts/oakFont.h"
#include "platform/oak/oak_impl.h"
#include "platform/strings/oakStringTable.h"
#include "platform/xml/XMLDocument.h"
#include "playthrough/driver.h"
#include "support/game_test.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using playthrough::Driver;
using testing_support::ReadFile;
using testing_support::TempDir;
using Tarrock::XMLDocument;

// The level's finds as its layout lists them; the locket, in the chest, among them.
const char kFindNames[] =
    "(function() local names = {} for i, find in ipairs(StudyLayout.finds) do names[i] = find.name end "
    "return names end)()";

// ---- reading the game's state (on the script's thread, while the loop waits) ----

GameApp* App() { return GetGameApp(); }

bool Live(const PlinthFramework::CEntity* e) { return e && !e->IsDestroyed() && e->IsVisible(); }

// A shown entity of the class with the name (any name when empty).
template <class T>
T* Find(const std::string& name = std::string()) {
    if (!App() || !App()->mEntityManager) return nullptr;
    for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList()) {
        T* t = dynamic_cast<T*>(e);
        if (t && Live(e) && (name.empty() || e->GetName() == name)) return t;
    }
    return nullptr;
}

bool IsWithin(const PlinthFramework::CEntity* e, const PlinthFramework::CEntity* ancestor) {
    for (; e; e = e->GetParent())
        if (e == ancestor) return true;
    return false;
}

CLevelScreen* Level() {
    if (!App() || !App()->GetGameManager()) return nullptr;
    CLevelScreen* level = dynamic_cast<CLevelScreen*>(App()->GetGameManager()->GetCurrentScreen());
    return level && !level->IsDestroyed() ? level : nullptr;
}
CPlayField* Field() { return Level() ? Level()->GetPlayField() : nullptr; }

// The point nearest the middle of all screen points (on a 4-pixel grid) that pass. The
// tests read textures, so they run on the loop's thread.
template <class Test>
bool PointWhere(Test test, int* x, int* y) {
    std::vector<std::pair<int, int>> hits;
    Driver::OnLoop([&] {
        for (int py = 2; py < 768; py += 4)
            for (int px = 2; px < 1024; px += 4)
                if (test(static_cast<float>(px), static_cast<float>(py))) hits.emplace_back(px, py);
    });
    if (hits.empty()) return false;
    double mx = 0, my = 0;
    for (const auto& h : hits) {
        mx += h.first;
        my += h.second;
    }
    mx /= hits.size();
    my /= hits.size();
    auto best = std::min_element(hits.begin(), hits.end(), [&](const auto& a, const auto& b) {
        return std::hypot(a.first - mx, a.second - my) < std::hypot(b.first - mx, b.second - my);
    });
    *x = best->first;
    *y = best->second;
    return true;
}

// A control by name that takes the mouse at the point: the one drawn on top there, as
// the controls decide among themselves.
Tarrock::CGUIControl* Control(const std::string& name) {
    for (Tarrock::CGUIControl* c : Tarrock::CGUIControl::GetControlList())
        if (c->GetName() == name && Live(c) && !c->IsPaused()) return c;
    return nullptr;
}
bool OnTop(Tarrock::CGUIControl* target, float x, float y) {
    for (Tarrock::CGUIControl* other : Tarrock::CGUIControl::GetControlList()) {
        if (other == target || !Live(other) || other->IsPaused() || !other->TestPoint(x, y)) continue;
        if (other->IsPartOfParent() && IsWithin(other, target)) continue;
        if (target->IsPartOfParent() && IsWithin(target, other)) continue;
        if (target->GetLayer() < other->GetLayer() ||
            (target->GetLayer() == other->GetLayer() && target->GetScrZ() < other->GetScrZ()))
            return false;
    }
    return true;
}
// The box around every point where a control takes the mouse; false when it takes none.
bool ControlBounds(const std::string& name, int* x0, int* y0, int* x1, int* y1) {
    Tarrock::CGUIControl* target = Control(name);
    if (!target) return false;
    *x0 = *y0 = 1 << 20;
    *x1 = *y1 = -1;
    Driver::OnLoop([&] {
        for (int py = 0; py < 768; py += 2)
            for (int px = 0; px < 1024; px += 2)
                if (target->TestPoint(static_cast<float>(px), static_cast<float>(py))) {
                    *x0 = std::min(*x0, px);
                    *y0 = std::min(*y0, py);
                    *x1 = std::max(*x1, px);
                    *y1 = std::max(*y1, py);
                }
    });
    return *x1 >= 0;
}

bool ControlPoint(const std::string& name, int* x, int* y) {
    Tarrock::CGUIControl* target = Control(name);
    return target && PointWhere([&](float px, float py) { return target->TestPoint(px, py) && OnTop(target, px, py); },
                                x, y);
}

// A play-field object by name, where the play field itself would pick it.
bool FieldObjectPoint(const std::string& name, int* x, int* y) {
    CPlayField* field = Field();
    CGameObject* object = field ? field->GetObject(name) : nullptr;
    return object && PointWhere(
                         [&](float px, float py) { return py < 600 && field->FindObjectByPos(oakVector(px, py)) == object; },
                         x, y);
}

// A game object of the name drawn anywhere but in the panel and the inventory (which may
// show pictures of their own under the same names).
bool Shown(const std::string& name) {
    CLevelScreen* level = Level();
    for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList()) {
        CGameObject* o = dynamic_cast<CGameObject*>(e);
        if (!o || !Live(o) || o->GetName() != name || !(o->GetScrOpacity() > 0.01f)) continue;
        if (level && ((level->GetPanel() && IsWithin(o, level->GetPanel())) ||
                      (level->GetInventory() && IsWithin(o, level->GetInventory()))))
            continue;
        return true;
    }
    return false;
}

// The objects the inventory shows.
std::vector<CGameObject*> InventoryObjects() {
    std::vector<CGameObject*> objects;
    CScriptedGameScreen* inventory = Level() ? Level()->GetInventory() : nullptr;
    if (!inventory) return objects;
    for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList())
        if (CGameObject* o = dynamic_cast<CGameObject*>(e))
            if (Live(o) && o->GetScrOpacity() > 0.0f && IsWithin(o, inventory)) objects.push_back(o);
    return objects;
}
bool InventoryObjectPoint(CGameObject* object, int* x, int* y) {
    const std::vector<CGameObject*> objects = InventoryObjects();
    const std::set<std::string> none;
    return PointWhere([&](float px, float py) { return TopObjectAt<CGameObject>(objects, oakVector(px, py), none) == object; },
                      x, y);
}

std::string TextFieldText(const std::string& name) {
    Tarrock::CGUIControl* c = Control(name);
    auto* field = dynamic_cast<Tarrock::CTextField*>(c);
    return field ? field->GetText() : std::string("(no text field " + name + ")");
}

// Some shown text holds the words.
bool TextShown(const std::string& words) {
    if (!App() || !App()->mEntityManager) return false;
    for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList())
        if (auto* t = dynamic_cast<Tarrock::CTextEntity*>(e))
            if (Live(t) && t->GetText().find(words) != std::string::npos) return true;
    return false;
}

std::string ButtonTitle(const std::string& name) {
    auto* button = dynamic_cast<Tarrock::CButtonEntity*>(Control(name));
    return button ? button->GetTitle() : std::string("(no button " + name + ")");
}

std::string CurrentPlayer() {
    Tarrock::SPlayer* p = App() && App()->GetGameManager() ? App()->GetGameManager()->GetCurrPlayer() : nullptr;
    return p ? p->name : std::string();
}

// ---- pixels ----

struct Rgb {
    int r, g, b;
};
Rgb Channels(std::uint32_t argb) {
    return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
}
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    Rgb x = Channels(a), y = Channels(b);
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance;
}

// A picture file read back as ARGB words, for comparing with what the game drew.
class Picture {
public:
    explicit Picture(const std::string& path) {
        if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
            mSurface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() {
        if (mSurface) SDL_FreeSurface(mSurface);
    }
    bool Loaded() const { return mSurface != nullptr; }
    int Width() const { return mSurface ? mSurface->w : 0; }
    int Height() const { return mSurface ? mSurface->h : 0; }
    std::uint32_t At(int x, int y) const {
        const auto* row = static_cast<const std::uint8_t*>(mSurface->pixels) + y * mSurface->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

private:
    SDL_Surface* mSurface = nullptr;
};

// The share (0..1) of points on a 32-pixel grid of the presented frame that show the
// picture drawn at the screen's top left corner, among the points the filter lets through.
template <class Filter>
double ShareShowing(Driver& driver, const Picture& picture, int tolerance, Filter filter);

std::vector<std::uint32_t> Frame(Driver& driver, int* w, int* h) {
    std::vector<std::uint32_t> pixels;
    driver.OnLoopThread([&] { static_cast<OAK_Impl*>(App()->mOak)->pD3DDevice->ReadBackBuffer(&pixels, w, h); });
    return pixels;
}
std::uint32_t Pixel(Driver& driver, int x, int y) {
    std::uint32_t p = 0;
    driver.OnLoopThread([&] { static_cast<OAK_Impl*>(App()->mOak)->pD3DDevice->ReadPixels(x, y, 1, 1, &p); });
    return p;
}

template <class Filter>
double ShareShowing(Driver& driver, const Picture& picture, int tolerance, Filter filter) {
    int w = 0, h = 0;
    const std::vector<std::uint32_t> frame = Frame(driver, &w, &h);
    int tested = 0, matching = 0;
    for (int y = 16; y < std::min(h, picture.Height()); y += 32)
        for (int x = 16; x < std::min(w, picture.Width()); x += 32) {
            if (!filter(x, y)) continue;
            ++tested;
            if (Near(frame[static_cast<size_t>(y) * w + x], picture.At(x, y), tolerance)) ++matching;
        }
    return tested ? static_cast<double>(matching) / tested : 0.0;
}
bool Anywhere(int, int) { return true; }

// The highest row of the frame inside the parchment's border (x 100..924, y 60..720)
// where something covers the picture; 720 when nothing does.
int TopmostCovered(Driver& driver, const Picture& picture) {
    int w = 0, h = 0;
    const std::vector<std::uint32_t> frame = Frame(driver, &w, &h);
    for (int y = 60; y < std::min({720, h, picture.Height()}); y += 2) {
        int covered = 0;
        for (int x = 100; x < std::min({924, w, picture.Width()}); x += 2)
            if (!Near(frame[static_cast<size_t>(y) * w + x], picture.At(x, y), 60)) ++covered;
        if (covered >= 3) return y;
    }
    return 720;
}

// No text on show lacks its string.
void ExpectNoMissingStrings(const char* stage) {
    EXPECT_FALSE(TextShown("NO STRING")) << "a text without its string at " << stage;
}

// ---- a name in its places ----

// The width of the text in a font of the cache, at the font's own scale or at the scale
// given; -1 without the font.
float TextWidth(const std::string& font, const std::string& text, float scale = 0.0f) {
    Tarrock::CResourceManager::FontHandle handle = Tarrock::CResourceManager::GetInstance()->GetFont(font, true);
    oakFont* f = handle.GetValue();
    if (!f || !(f->GetScale() > 0.0f)) return -1.0f;
    return scale > 0.0f ? f->GetStringWidth(text.c_str()) / f->GetScale() * scale : f->GetStringWidth(text.c_str());
}

// The list box's fonts: its rows' and its selected row's.
std::vector<std::string> ListFonts(const Tarrock::CListboxEntityEx& list) {
    std::vector<std::string> fonts{list.GetFontName()};
    if (!list.GetSelectFont().empty()) fonts.push_back(list.GetSelectFont());
    return fonts;
}

// The wooden frame around the board's parchment, in the board picture's pixels.
const float kBoardFrame = 22.0f;
// The rim of a field or a row, inside which its text stays.
const float kFieldRim = 3.0f;

// The text being typed stays inside the name field, caret included.
void ExpectTypedTextInItsField(const std::string& name) {
    auto* field = dynamic_cast<Tarrock::CTextField*>(Control(name));
    ASSERT_NE(field, nullptr) << name;
    std::string font;
    ASSERT_TRUE(field->GetAttribute("Font name", &font));
    const Tarrock::SRect& r = field->GetRect();
    const float s = field->GetScrScale();
    const float w = TextWidth(font, field->GetText()) * s, withCaret = TextWidth(font, field->GetText() + "|") * s;
    ASSERT_GT(w, 0.0f) << font;
    const float left = r.x + r.width / 2 - std::trunc(w / 2);
    EXPECT_GE(left, r.x + kFieldRim) << "the typed name leaves its field on the left";
    EXPECT_LE(left + withCaret, r.x + r.width - kFieldRim) << "the typed name leaves its field on the right";
}

// The selected player's name stays inside its row of the list, in every font the list may
// draw it in, the row inside the board and the board on the screen; and the frame shows no
// change beside the row since the list was empty (the frame then given).
void ExpectSelectedNameInItsRow(Driver& d, const std::vector<std::uint32_t>& empty, int boardWidth) {
    Tarrock::CListboxEntityEx* list = Find<Tarrock::CListboxEntityEx>("PlayersList");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetSelectSprite(), nullptr) << "no lit row";
    const std::string name = list->GetSelectedName();
    const float s = list->GetScale();
    const float rowW = list->GetSelectSprite()->GetWidth(), x = list->GetScrX();
    const float rowLeft = x - rowW / 2, rowRight = x + rowW / 2;
    // The list draws a row's name at its own scale; the selected one, in its own font, at
    // that font's own scale: either font at either scale.
    for (const std::string& font : ListFonts(*list)) {
        SCOPED_TRACE(font);
        const float w = std::max(TextWidth(font, name), TextWidth(font, name, s));
        ASSERT_GT(w, 0.0f);
        EXPECT_GE(x - w / 2, rowLeft + kFieldRim) << "the name leaves its row on the left";
        EXPECT_LE(x + w / 2, rowRight - kFieldRim) << "the name leaves its row on the right";
    }
    // The board lies centred on the screen.
    const float boardLeft = 512.0f - boardWidth / 2.0f + kBoardFrame, boardRight = 512.0f + boardWidth / 2.0f - kBoardFrame;
    EXPECT_GE(rowLeft, boardLeft);
    EXPECT_LE(rowRight, boardRight);
    EXPECT_GE(boardLeft, 0.0f);
    EXPECT_LE(boardRight, 1024.0f);

    // Drawn: beside the selected row, within the board, the frame is as it was.
    const oakRect& r = list->GetRect();
    const float rowH = list->GetLineHeight() * s;
    // The list shows every player the game allows: it does not scroll.
    const int k = list->GetSelectedPos();
    const int top = static_cast<int>((r.y1 + r.y2) / 2 - (r.y2 - r.y1) / 2 + k * rowH);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> now = Frame(d, &w, &h);
    ASSERT_EQ(now.size(), empty.size());
    int changed = 0, firstChanged = -1;
    for (int y = top + 2; y < std::min(h, top + static_cast<int>(rowH) - 2); ++y)
        for (int px = static_cast<int>(boardLeft); px < std::min(w, static_cast<int>(boardRight)); ++px) {
            if (px >= rowLeft - 1 && px <= rowRight + 1) continue;
            const std::size_t at = static_cast<std::size_t>(y) * w + px;
            if (!Near(now[at], empty[at], 40)) {
                ++changed;
                if (firstChanged < 0) firstChanged = px;
            }
        }
    EXPECT_EQ(changed, 0) << "the name is drawn beside its row, first at x = " << firstChanged;
}

// Saves the presented frame when screenshots were asked for.
void Shot(Driver& driver, const std::string& name) {
    const char* folder = std::getenv("OAK_PLAYTHROUGH_SHOTS");
    if (!folder || !*folder) return;
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels = Frame(driver, &w, &h);
    if (pixels.empty()) return;
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;
    fs::create_directories(folder);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << path << ": " << IMG_GetError();
    SDL_FreeSurface(s);
}

class PlaythroughTest : public testing_support::GameTest {
protected:
    PlaythroughTest() : GameTest(testing_support::FakeDisplay::Make({{1024, 768}, {1920, 1080}}, 1920, 1080)) {}

    void SetUp() override {
        GameTest::SetUp();
        gameFolder = OAK_GAME_FOLDER "/";
        background = gameFolder + "data/Texture/Level/Study/background.jpg";
        ASSERT_TRUE(fs::exists(gameFolder + "data/Scripts/GameInit.lua")) << "no game in " << gameFolder;
        // The players' files and the logs go here, as to a user's data folder.
        setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    }
    void Play(Driver& d);
    void PlayLevel(Driver& d);
    void LeaveAndComeBack(Driver& d, const std::vector<std::string>& found);

    // The environment as it was once the test is over: the next test's game finds no
    // user's data folder that went with this one.
    testing_support::ScopedEnvironment environment;
    TempDir home;
    std::string gameFolder;
    std::string background;
    std::vector<std::string> finds;  // as the level lists them
    std::string player;              // the name the player takes
    bool quitByGame = false;
};

// Clicks the named control where it takes the mouse.
void ClickControl(Driver& d, const std::string& name) {
    int x = 0, y = 0;
    ASSERT_TRUE(ControlPoint(name, &x, &y)) << "no point of the control " << name << " takes the mouse";
    d.Click(x, y);
}

// The intro skipped by a click, as a player skips it; without the clip the menu comes at once.
void SkipIntro(Driver& d, const std::string& gameFolder) {
    d.Frames(5);
    if (fs::exists(gameFolder + "data/Video/intro.ogv")) {
        ASSERT_TRUE(d.WaitFor("the intro", [] { return Control("IntroSkip") != nullptr; }, 90));
        d.Click(512, 384);
    }
}

// On the profile screen: the name typed and added, then Back to the menu.
void AddPlayerAndLeave(Driver& d, const std::string& name) {
    ClickControl(d, "NameField");
    d.Type(name);
    ClickControl(d, "Add");
    ASSERT_TRUE(d.WaitFor("the player added", [&] { return CurrentPlayer() == name; }, 60));
    ClickControl(d, "Back");
    ASSERT_TRUE(d.WaitFor("the menu", [] { return !Control("NameField") && Control("Play"); }, 300));
    d.Frames(30);
}

void PlaythroughTest::Play(Driver& d) {
    // Start: the intro clip runs over everything and a click skips it (without the clip
    // the menu comes at once). With no player yet, the profile screen opens over the menu.
    d.Frames(5);
    if (fs::exists(gameFolder + "data/Video/intro.ogv")) {
        EXPECT_NE(Control("IntroSkip"), nullptr) << "no intro";
        EXPECT_EQ(Control("Play"), nullptr) << "the menu takes clicks during the intro";
        // The clip fills the width, in a band between black bars: the band is drawn (its
        // frames come from decoding threads, so they may take a few frames to arrive).
        auto clipShown = [&] {
            int w = 0, h = 0, lit = 0, tested = 0;
            const std::vector<std::uint32_t> frame = Frame(d, &w, &h);
            for (int y = 120; y < std::min(h, 648); y += 16)
                for (int x = 8; x < w; x += 16, ++tested)
                    if (!Near(frame[static_cast<size_t>(y) * w + x], 0xFF000000u, 16)) ++lit;
            return tested > 0 && lit * 2 >= tested;
        };
        EXPECT_TRUE(d.WaitFor("the intro clip drawn", clipShown, 90));
        EXPECT_NE(Control("IntroSkip"), nullptr) << "the intro ended by itself before the click";
        d.Click(512, 384);
    }
    ASSERT_TRUE(d.WaitFor("the profile screen", [] { return Control("NameField") && Control("Add"); }, 300));
    EXPECT_EQ(Control("Play"), nullptr) << "the menu takes clicks under the profile screen";
    EXPECT_EQ(CurrentPlayer(), "");
    EXPECT_EQ(Lua("MainMenu.logos[1]:IsVisible()"), "false") << "the board cuts the menu's logo";
    d.Frames(30);  // its fade
    ExpectNoMissingStrings("the profile screen");
    Shot(d, "profiles");
    {
        // Every control of the board lies on its parchment, inside the wooden frame.
        const Picture board(gameFolder + "data/Texture/Menu/dialog.png");
        const float left = 512.0f - board.Width() / 2.0f + kBoardFrame, right = 512.0f + board.Width() / 2.0f - kBoardFrame;
        const float top = 384.0f - board.Height() / 2.0f + kBoardFrame, bottom = 384.0f + board.Height() / 2.0f - kBoardFrame;
        for (const char* name : {"NameField", "Add", "Select", "Delete", "Back"}) {
            SCOPED_TRACE(name);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_TRUE(ControlBounds(name, &x0, &y0, &x1, &y1)) << "the control takes no point";
            EXPECT_GE(x0, left);
            EXPECT_LE(x1, right);
            EXPECT_GE(y0, top);
            EXPECT_LE(y1, bottom) << "the control lies over the board's frame";
        }
        // The list (which takes no point while empty) between the name field and the buttons.
        const oakRect& list = Find<Tarrock::CListboxEntityEx>("PlayersList")->GetRect();
        int x0 = 0, fieldBottom = 0, x1 = 0, buttonsTop = 0, unused = 0;
        ASSERT_TRUE(ControlBounds("NameField", &x0, &unused, &x1, &fieldBottom));
        ASSERT_TRUE(ControlBounds("Add", &x0, &buttonsTop, &x1, &unused));
        EXPECT_GT(std::min(list.y1, list.y2), fieldBottom);
        EXPECT_LT(std::max(list.y1, list.y2), buttonsTop);
    }
    int w = 0, h = 0;
    const std::vector<std::uint32_t> emptyList = Frame(d, &w, &h);

    // The longest name the field takes, of the letter the list's fonts draw widest.
    Tarrock::CListboxEntityEx* list = Find<Tarrock::CListboxEntityEx>("PlayersList");
    ASSERT_NE(list, nullptr);
    char widest = 'A';
    float widestWidth = 0.0f;
    for (char c = 'A'; c <= 'z'; c = c == 'Z' ? 'a' : static_cast<char>(c + 1))
        for (const std::string& font : ListFonts(*list))
            if (TextWidth(font, std::string(1, c), 1.0f) > widestWidth) {
                widestWidth = TextWidth(font, std::string(1, c), 1.0f);
                widest = c;
            }
    const int longest = std::atoi(Lua("PLAYER_NAME_MAX_LENGTH").c_str());
    ASSERT_GT(longest, 0);
    player = std::string(static_cast<std::size_t>(longest), widest);

    // The name typed into the field (a letter more is refused) and added: the new player is
    // current, listed and selected.
    const std::string limitLine = "A name has at most " + std::to_string(longest) + " letters.";
    EXPECT_FALSE(TextShown(limitLine)) << "the field says it is full while empty";
    ClickControl(d, "NameField");
    d.Type(player + widest);
    EXPECT_EQ(TextFieldText("NameField"), player);
    ExpectTypedTextInItsField("NameField");
    d.Frames(2);
    EXPECT_TRUE(TextShown(limitLine)) << "nothing says that the name is as long as it may be";
    Shot(d, "profiles_name_full");
    ClickControl(d, "Add");
    ASSERT_TRUE(d.WaitFor("the player added", [&] { return CurrentPlayer() == player; }, 60));
    EXPECT_EQ(list->GetSelectedName(), player);
    EXPECT_EQ(TextFieldText("NameField"), "");
    d.Frames(2);
    ExpectSelectedNameInItsRow(d, emptyList, Picture(gameFolder + "data/Texture/Menu/dialog.png").Width());
    Shot(d, "profiles_long_name");

    // Back, with a double click as players give it: the menu, greeting the player on the
    // screen. The second click lands on the board as it fades, over the menu's Quit, and
    // does nothing.
    {
        int x = 0, y = 0;
        ASSERT_TRUE(ControlPoint("Back", &x, &y));
        d.MoveTo(x, y);
        d.Frames(2);
        for (int click = 0; click < 2; ++click) {
            d.Button(x, y, true);
            d.Frames(1);
            d.Button(x, y, false);
            d.Frames(1);
        }
    }
    ASSERT_TRUE(d.Frames(20)) << "a double click on Back quit the game";
    ASSERT_TRUE(d.WaitFor("the menu after Back", [] { return !Control("NameField") && Control("Play"); }, 300));
    EXPECT_EQ(Control("Cancel"), nullptr) << "the second click of Back's double click asks to quit";
    EXPECT_EQ(Lua("MainMenu.logos[1]:IsVisible()"), "true");
    for (const char* button : {"Play", "Profiles", "Credits", "Quit"})
        EXPECT_NE(Control(button), nullptr) << "the menu's " << button << " button";
    d.Frames(30);
    const std::string greeting = "Welcome, " + player;
    EXPECT_TRUE(TextShown(greeting)) << "no greeting names the player";
    for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList())
        if (auto* t = dynamic_cast<Tarrock::CTextEntity*>(e))
            if (Live(t) && t->GetText() == greeting) {
                EXPECT_GE(t->GetScrX() - t->GetWidth() / 2, 0.0f) << "the greeting leaves the screen";
                EXPECT_LE(t->GetScrX() + t->GetWidth() / 2, 1024.0f) << "the greeting leaves the screen";
            }
    ExpectNoMissingStrings("the menu");
    {
        // The menu's picture shows around its logo and buttons.
        const Picture menu(gameFolder + "data/Texture/Menu/background.jpg");
        ASSERT_TRUE(menu.Loaded());
        EXPECT_GE(ShareShowing(d, menu, 24, Anywhere), 0.6);
    }
    Shot(d, "menu");

    // Play: the level is the current screen, its play field holds every object.
    ClickControl(d, "Play");
    ASSERT_TRUE(d.WaitFor("the level", [] { return Field() != nullptr; }, 600));
    EXPECT_EQ(Level()->GetName(), "Study");
    finds = LuaList(kFindNames);
    ASSERT_NE(std::find(finds.begin(), finds.end(), "locket"), finds.end()) << finds.front();
    for (const std::string& name : finds) EXPECT_TRUE(Field()->HasObject(name)) << name;
    for (const char* name : {"key", "chest"}) EXPECT_TRUE(Field()->HasObject(name)) << name;
    d.Frames(60);  // its fade
    ExpectNoMissingStrings("the level");
    PlayLevel(d);
    if (HasFatalFailure()) return;

    // Every find made: the level completes, stores the progress and shows the credits.
    ASSERT_TRUE(d.WaitFor("the credits", [] { return Find<CCreditsText>() != nullptr; }, 1500));
    EXPECT_EQ(Level(), nullptr) << "the level is still current under the credits";
    {
        // The credits open on their first lines, the maker's logo at the top, and rise.
        const Picture parchment(gameFolder + "data/Texture/Credits/background.jpg");
        ASSERT_TRUE(parchment.Loaded());
        // The mouse, and the cursor drawn where it is, out of the way.
        d.MoveTo(1016, 760);
        d.Frames(30);
        const int first = TopmostCovered(d, parchment);
        const float before = Find<CCreditsText>()->GetOffset();
        d.Frames(200);
        const float later = Find<CCreditsText>()->GetOffset();
        EXPECT_LT(first, 200) << "the credits open on blank parchment";
        EXPECT_LT(later, before - 150) << "the credits do not rise";
    }
    // For the picture, the names well up.
    if (std::getenv("OAK_PLAYTHROUGH_SHOTS")) d.Frames(500);
    ExpectNoMissingStrings("the credits");
    Shot(d, "credits");

    // A click on the credits returns to the menu; Quit ends the game.
    d.Click(512, 384);
    ASSERT_TRUE(d.WaitFor("the menu after the credits", [] { return !Find<CCreditsText>() && Control("Quit"); }, 600));
    {
        // The menu tells that the study is completed, and Play plays it again.
        d.Frames(30);
        EXPECT_TRUE(TextShown(Lua("GetString('MENU_STUDY_COMPLETE')")));
        EXPECT_EQ(ButtonTitle("Play"), Lua("GetString('MENU_PLAY_AGAIN')"));
        ExpectNoMissingStrings("the menu after the study");
        Shot(d, "menu_completed");
    }
    d.Frames(30);
    // Quit asks first: Cancel keeps the game, its own button ends it.
    ClickControl(d, "Quit");
    ASSERT_TRUE(d.WaitFor("the question", [] { return Control("Cancel") && Control("Yes"); }, 60));
    EXPECT_TRUE(TextShown("Leave Wexmoor for tonight? Your progress is kept."));
    Shot(d, "quit_question");
    ClickControl(d, "Cancel");
    ASSERT_TRUE(d.Frames(30)) << "Cancel quit the game";
    EXPECT_EQ(Control("Cancel"), nullptr);
    ClickControl(d, "Quit");
    ASSERT_TRUE(d.WaitFor("the question again", [] { return Control("Yes") != nullptr; }, 60));
    ClickControl(d, "Yes");
    quitByGame = !d.Frames(60);
    EXPECT_TRUE(quitByGame) << "the game runs on after Quit";
}

void PlaythroughTest::PlayLevel(Driver& d) {
    const Picture room(background);
    ASSERT_TRUE(room.Loaded()) << background;

    // The room is drawn: its picture shows wherever no object lies.
    {
        int tested = 0, matching = 0;
        std::vector<std::pair<int, int>> bare;  // points where no object lies
        d.OnLoopThread([&] {
            for (int y = 20; y < std::min(600, room.Height()); y += 40)
                for (int x = 20; x < std::min(1024, room.Width()); x += 40)
                    if (!Field()->FindObjectByPos(oakVector(x, y))) bare.emplace_back(x, y);
        });
        for (const auto& [x, y] : bare) {
            ++tested;
            if (Near(Pixel(d, x, y), room.At(x, y), 24)) ++matching;
        }
        ASSERT_GT(tested, 50);
        EXPECT_GE(matching * 10, tested * 8) << matching << " of " << tested << " points show the room's picture";
    }
    Shot(d, "level_before");
    EXPECT_TRUE(TextShown("Left: " + std::to_string(finds.size())));

    // The locked chest says so, whole and on the screen; its words go before the finds.
    {
        const std::string locked = Lua("GetString('STUDY_CHEST_LOCKED')");
        int x = 0, y = 0;
        ASSERT_TRUE(FieldObjectPoint("chest", &x, &y));
        d.Click(x, y);
        ASSERT_TRUE(d.WaitFor("the chest's message", [&] { return TextShown(locked); }, 30));
        d.Frames(10);
        for (PlinthFramework::CEntity* e : App()->mEntityManager->GetUpdateList())
            if (auto* t = dynamic_cast<Tarrock::CTextEntity*>(e))
                if (Live(t) && t->GetText() == locked) {
                    EXPECT_GE(t->GetScrX() - t->GetWidth() / 2, 0.0f) << "the chest's message leaves the screen";
                    EXPECT_LE(t->GetScrX() + t->GetWidth() / 2, 1024.0f) << "the chest's message leaves the screen";
                }
        Shot(d, "chest_locked");
        ASSERT_TRUE(d.WaitFor("the chest's message gone", [&] { return !TextShown(locked); }, 150));
    }
    {
        int lx, ly;
        EXPECT_FALSE(FieldObjectPoint("locket", &lx, &ly)) << "the locket can be found in the closed chest";
    }

    // Each find: the object leaves the play field, flies off and is no longer drawn where it
    // lay; the panel's count drops.
    bool first = true;
    std::size_t remaining = finds.size();
    std::vector<std::string> found;
    for (const std::string& name : finds) {
        if (name == "locket") continue;
        SCOPED_TRACE(name);
        int x = 0, y = 0;
        ASSERT_TRUE(FieldObjectPoint(name, &x, &y));
        const std::uint32_t before = Pixel(d, x, y);
        d.Click(x, y);
        ASSERT_TRUE(d.WaitFor(name + " found", [&] { return !Field()->HasObject(name); }, 120));
        ASSERT_TRUE(d.WaitFor(name + " gone from the screen", [&] { return !Shown(name); }, 600));
        d.Frames(2);
        const std::uint32_t after = Pixel(d, x, y);
        EXPECT_FALSE(Near(before, room.At(x, y), 8)) << "the object was not drawn at " << x << "," << y;
        EXPECT_TRUE(Near(after, room.At(x, y), 24))
            << std::hex << "at " << std::dec << x << "," << y << " still 0x" << std::hex << after << ", the room 0x"
            << room.At(x, y);
        if (first) Shot(d, "level_after_find");
        first = false;
        const std::string left = "Left: " + std::to_string(--remaining);
        EXPECT_TRUE(d.WaitFor("the count " + left, [&] { return TextShown(left); }, 60));
        found.push_back(name);
        if (found.size() == 2) {
            LeaveAndComeBack(d, found);
            if (HasFatalFailure()) return;
            EXPECT_TRUE(TextShown(left)) << "the level resumed does not count " << left;
        }
    }

    // The key goes to the inventory; chosen there it is the tool; applied to the chest it opens it.
    int x = 0, y = 0;
    ASSERT_TRUE(FieldObjectPoint("key", &x, &y));
    d.Click(x, y);
    ASSERT_TRUE(d.WaitFor("the key taken", [] { return !Field()->HasObject("key"); }, 120));
    CGameObject* key = nullptr;
    ASSERT_TRUE(d.WaitFor("the key in the inventory",
                          [&] {
                              for (CGameObject* o : InventoryObjects())
                                  if (o->GetName().find("key") != std::string::npos) key = o;
                              return key != nullptr;
                          },
                          600));
    d.Frames(30);
    ASSERT_TRUE(InventoryObjectPoint(key, &x, &y));
    d.Click(x, y);
    ASSERT_TRUE(d.WaitFor("the key as the tool", [] { return !Field()->GetTool().empty(); }, 60));
    EXPECT_NE(Field()->GetTool().find("key"), std::string::npos) << Field()->GetTool();

    ASSERT_TRUE(FieldObjectPoint("chest", &x, &y));
    d.Click(x, y);
    ASSERT_TRUE(d.WaitFor("the locket shown", [] {
        int lx, ly;
        return Field() && FieldObjectPoint("locket", &lx, &ly);
    }, 600));
    EXPECT_TRUE(Field()->GetTool().empty()) << "the key is still the tool: " << Field()->GetTool();

    // The last find.
    ASSERT_TRUE(FieldObjectPoint("locket", &x, &y));
    d.Click(x, y);
    ASSERT_TRUE(d.WaitFor("the locket found", [] { return !Field() || !Field()->HasObject("locket"); }, 120));
    EXPECT_TRUE(d.WaitFor("the level's end", [] { return TextShown("Level complete"); }, 300));
}

// The way out of the level and back: the panel's Menu button leads to the menu, which tells
// how far the player has come; Continue builds the level again as it was left, the finds
// made gone from the room and struck out on the panel.
void PlaythroughTest::LeaveAndComeBack(Driver& d, const std::vector<std::string>& found) {
    int x = 0, y = 0;
    ASSERT_TRUE(ControlPoint("Menu", &x, &y)) << "the panel has no Menu button";
    EXPECT_GE(y, 600) << "the Menu button is not on the panel";
    EXPECT_TRUE(TextShown(Lua("GetString('PANEL_MENU')")));
    d.MoveTo(x, y);
    d.Frames(10);
    Shot(d, "level_way_out");
    d.Click(x, y);
    ASSERT_TRUE(d.WaitFor("the menu after leaving the level", [] { return !Level() && Control("Play"); }, 300));
    d.Frames(30);
    const std::string progress =
        "The study: " + std::to_string(found.size()) + " of " + std::to_string(finds.size()) + " found";
    EXPECT_TRUE(TextShown(progress)) << "the menu does not say: " << progress;
    EXPECT_EQ(ButtonTitle("Play"), Lua("GetString('MENU_CONTINUE')"));
    ExpectNoMissingStrings("the menu with the progress");
    Shot(d, "menu_progress");

    ClickControl(d, "Play");
    ASSERT_TRUE(d.WaitFor("the level resumed", [] { return Field() != nullptr; }, 600));
    d.Frames(60);  // its fade
    for (const std::string& name : finds) {
        const bool made = std::find(found.begin(), found.end(), name) != found.end();
        EXPECT_EQ(Field()->HasObject(name), !made) << name;
    }
    EXPECT_TRUE(Field()->HasObject("key"));
    ExpectNoMissingStrings("the level resumed");
    Shot(d, "level_resumed");
}

// The player's files as the game reads them back: present, with their checksums right.
void ExpectPlayerFiles(const std::string& saveFolder, const std::string& player, std::size_t finds) {
    const std::string users = saveFolder + "data/users.xml";
    const std::string state = saveFolder + "data/" + player + "_state.xml";
    ASSERT_TRUE(fs::exists(users)) << users;
    ASSERT_TRUE(fs::exists(state)) << state;

    XMLDocument profiles("Players");
    profiles.Load(users);
    EXPECT_FALSE(Tarrock::CheckXmlChecksum(profiles, "Profiles")) << ReadFile(users);
    EXPECT_NE(ReadFile(users).find(std::string("Name=\"") + player + "\""), std::string::npos) << ReadFile(users);

    XMLDocument progress("GameState");
    progress.Load(state);
    EXPECT_FALSE(Tarrock::CheckXmlChecksum(progress, "Data")) << ReadFile(state);
    // The completion value stored by the level's end.
    std::string complete, found, studyComplete;
    std::function<void(const XMLDocument::XMLElement&)> walk = [&](const XMLDocument::XMLElement& e) {
        if (e.GetName() == "State" && e.GetAttributeString("Name") == "CompleteMainQuest")
            complete = e.GetAttributeString("Value");
        if (e.GetName() == "State" && e.GetAttributeString("Name") == "StudyComplete")
            studyComplete = e.GetAttributeString("Value");
        if (e.GetName() == "State" && e.GetAttributeString("Name") == "StudyFound") found = e.GetAttributeString("Value");
        for (const auto& child : e.GetChildren()) walk(*child);
    };
    walk(*progress.GetRoot());
    EXPECT_EQ(complete, "1") << ReadFile(state);
    EXPECT_EQ(studyComplete, "1") << ReadFile(state);
    EXPECT_EQ(found, std::to_string(finds)) << ReadFile(state);
}

TEST_F(PlaythroughTest, FromTheIntroThroughTheStudyAndTheCreditsToQuit) {
    // The game's application as the program starts it: in its own folder.
    StartGame(gameFolder);
    if (HasFatalFailure()) return;
    Driver driver(clock);
    driver.Run(*app, [this](Driver& d) { Play(d); });
    const int frames = driver.FrameCount();
    RecordProperty("frames", frames);

    EXPECT_TRUE(quitByGame);
    EXPECT_TRUE(app->mQuit);
    ExpectPlayerFiles(saveFolder, player, finds.size());

    // The game ends as the program ends it: everything it made is freed.
    app.reset();
    const std::string log = Log();
    for (const std::string& row : testing_support::LogComplaints(log, "Error:")) ADD_FAILURE() << "error row: " << row;
    for (const std::string& row : testing_support::LogComplaints(log, "Warning:"))
        ADD_FAILURE() << "warning row: " << row;
    EXPECT_NE(log.find("EntityManager is destroyed: 0"), std::string::npos);
    EXPECT_NE(log.find("AudioManager is destroyed: 0"), std::string::npos);
    const std::string core = ReadFile(saveFolder + "app.log");
    EXPECT_NE(core.find("----HINT: EntityManager is destroyed (0)."), std::string::npos);
    EXPECT_NE(core.find("----HINT: AudioManager is destroyed (0)."), std::string::npos);
    EXPECT_NE(core.find("The End."), std::string::npos);
}

// A players' list found damaged at the start: the profile screen, which opens by itself with
// nobody left to play, tells the player so in a box over the board; once told, the screen
// says nothing of it again. The log names the damaged file,
// why, and each file deleted with it.
TEST_F(PlaythroughTest, ADamagedPlayersListIsToldOnceOnTheProfileScreen) {
    // A save folder that outlives the game, whose end still writes its logs there.
    const std::string saves = home.path() + "saves/";
    const std::string data = saves + "data/";
    fs::create_directories(data);
    testing_support::WriteFile(data + "users.xml", "<");
    testing_support::WriteFile(data + "Ann_state.xml", "<GameState/>");
    StartGame(gameFolder, saves);
    if (HasFatalFailure()) return;
    Driver driver(clock);
    driver.Run(*app, [this](Driver& d) {
        SkipIntro(d, gameFolder);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(d.WaitFor("the profile screen's message", [] { return Control("OK") != nullptr; }, 300));
        EXPECT_EQ(Lua("Profiles ~= nil"), "true");
        d.Frames(30);  // the fades
        const std::string told = Lua("GetString('PROFILES_LIST_DAMAGED')");
        EXPECT_TRUE(TextShown(told)) << told;
        ExpectNoMissingStrings("the message of the damaged list");
        d.MoveTo(1016, 760);  // the cursor, out of the way
        d.Frames(2);
        {
            // Drawn in letters: the text's colour covers part of the box's text band, as
            // glyphs do, and not all of it, as blocks would.
            const std::uint32_t colour = static_cast<std::uint32_t>(std::stoul(Lua("COLOR_DIALOG_TEXT"), nullptr, 16));
            int w = 0, h = 0, ink = 0, tested = 0;
            const std::vector<std::uint32_t> frame = Frame(d, &w, &h);
            for (int y = 300; y < std::min(h, 430); ++y)
                for (int x = 330; x < std::min(w, 694); ++x, ++tested)
                    if (Near(frame[static_cast<std::size_t>(y) * w + x], colour, 40)) ++ink;
            ASSERT_GT(tested, 0);
            const double share = static_cast<double>(ink) / tested;
            EXPECT_GT(share, 0.03) << "the message's text is not drawn";
            EXPECT_LT(share, 0.4) << "the message's text is drawn in blocks, not letters";
        }
        Shot(d, "profiles_list_damaged");
        ClickControl(d, "OK");
        ASSERT_TRUE(d.WaitFor("the box closed", [] { return !Control("OK") && Control("NameField"); }, 60));

        // A name added, back to the menu and to the profile screen again: nothing more is told.
        AddPlayerAndLeave(d, "Ann");
        if (HasFatalFailure()) return;
        ClickControl(d, "Profiles");
        ASSERT_TRUE(d.WaitFor("the profile screen again", [] { return Control("NameField") != nullptr; }, 300));
        d.Frames(30);
        EXPECT_EQ(Control("OK"), nullptr) << "told again";
        EXPECT_FALSE(TextShown(told)) << "told again";
    });
    const std::string log = Log();
    for (const std::string& row :
         {"The players' list " + data + "users.xml is damaged (no element in it): it is deleted with every player's "
          "file, and the game starts without players",
          "Deleted " + data + "users.xml", "Deleted " + data + "Ann_state.xml"})
        EXPECT_NE(log.find(row), std::string::npos) << row;
}

// The grave key and a click on the teacup, as a player gives them to the study in one slow
// frame or across two. A click goes where the input goes at its place among the frame's
// events: after the key that opens the console, it goes where a click on the open console
// goes, which finds nothing in the paused room; before the key, it is the game's and finds
// the teacup, and the console opens all the same. The events come as SDL gives them: the
// key's text right behind its press (or after its release), a held
// key's repeats, the mouse moved onto the teacup before the frame or within it.
struct ConsoleClickCase {
    const char* what;
    // Each frame's events, in order: "grave" the console key pressed (its text behind the
    // press) and let go; "grave-down" pressed with its text, "grave-down-bare" pressed without
    // it, "grave-text" its text alone, "grave-repeat" a repeat with its text, "grave-up" let
    // go; "move" the mouse onto the teacup; "click" the left button pressed and let go there,
    // "button-down" and "button-up" each alone.
    std::vector<std::string> frames;
    bool found;  // the teacup is found
};

std::ostream& operator<<(std::ostream& out, const ConsoleClickCase& c) { return out << c.what; }

class ConsoleClickTest : public PlaythroughTest, public ::testing::WithParamInterface<ConsoleClickCase> {
protected:
    void ReachTheStudy(Driver& d);
    void Play(Driver& d);
};

// As a player reaches it: the intro skipped, a name added on the profile screen, back to the
// menu and its Play.
void ConsoleClickTest::ReachTheStudy(Driver& d) {
    SkipIntro(d, gameFolder);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.WaitFor("the profile screen", [] { return Control("NameField") && Control("Add"); }, 300));
    d.Frames(30);  // its fade
    AddPlayerAndLeave(d, "Ann");
    if (HasFatalFailure()) return;
    ClickControl(d, "Play");
    ASSERT_TRUE(d.WaitFor("the study", [] { return Field() != nullptr; }, 600));
    d.Frames(60);  // its fade
}

void ConsoleClickTest::Play(Driver& d) {
    ReachTheStudy(d);
    if (HasFatalFailure()) return;
    const ConsoleClickCase& c = GetParam();
    finds = LuaList(kFindNames);
    ASSERT_NE(std::find(finds.begin(), finds.end(), "teacup"), finds.end()) << finds.front();
    int x = 0, y = 0, bareX = 0, bareY = 0;
    ASSERT_TRUE(FieldObjectPoint("teacup", &x, &y));
    ASSERT_TRUE(PointWhere([](float px, float py) { return py < 600 && !Field()->FindObjectByPos(oakVector(px, py)); },
                           &bareX, &bareY));
    // The mouse waits on the bare room until the case moves it onto the teacup.
    d.MoveTo(bareX, bareY);
    d.Frames(2);
    Tarrock::CConsole* console = Tarrock::CConsole::Existing();
    ASSERT_NE(console, nullptr);
    ASSERT_FALSE(console->IsVisible());
    ASSERT_TRUE(TextShown("Left: " + std::to_string(finds.size())));

    for (const std::string& frame : c.frames) {
        std::istringstream events(frame);
        for (std::string event; events >> event;) {
            static const std::set<std::string> known = {"grave", "grave-down", "grave-down-bare", "grave-text",
                                                         "grave-repeat", "grave-up", "move", "click",
                                                         "button-down", "button-up"};
            ASSERT_EQ(known.count(event), 1u) << "no such event: " << event;
            if (event == "grave" || event == "grave-down" || event == "grave-down-bare")
                d.Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, true);
            if (event == "grave-repeat") d.Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, true, true);
            if (event == "grave" || event == "grave-down" || event == "grave-repeat" || event == "grave-text") d.Text("`");
            if (event == "grave" || event == "grave-up") d.Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, false);
            if (event == "move") d.MoveTo(x, y);
            if (event == "click" || event == "button-down") d.Button(x, y, true);
            if (event == "click" || event == "button-up") d.Button(x, y, false);
        }
        ASSERT_TRUE(d.NextFrame());
    }
    d.Frames(30);
    EXPECT_TRUE(console->IsVisible()) << "the console key did not open the console";
    // A find goes into the player's file at once, even while the console keeps the room
    // paused.
    const std::string state = ReadFile(saveFolder + "data/Ann_state.xml");
    EXPECT_EQ(state.find("teacup") != std::string::npos, c.found) << state;

    // The console closed, the room goes on: a find flies to the panel, which counts it; a
    // teacup not found is still in the room.
    d.Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, true);
    d.Text("`");
    d.Key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, false);
    ASSERT_TRUE(d.NextFrame());
    EXPECT_FALSE(console->IsVisible());
    const std::string left = "Left: " + std::to_string(finds.size() - (c.found ? 1 : 0));
    EXPECT_TRUE(d.WaitFor(left + (c.found ? ", the teacup gone" : ", the teacup in the room"),
                          [&] { return Field()->HasObject("teacup") != c.found && TextShown(left); }, 120));
}

TEST_P(ConsoleClickTest, AClickGoesWhereTheInputGoesAtItsPlaceAroundTheConsoleKey) {
    StartGame(gameFolder);
    if (HasFatalFailure()) return;
    Driver driver(clock);
    driver.Run(*app, [this](Driver& d) { Play(d); });
}

INSTANTIATE_TEST_SUITE_P(
    Study, ConsoleClickTest,
    ::testing::Values(
        ConsoleClickCase{"the key, then a click", {"move", "grave click"}, false},
        ConsoleClickCase{"a click, then the key", {"move", "click grave"}, true},
        ConsoleClickCase{"the mouse moved onto the teacup, the key, a click", {"move grave click"}, false},
        ConsoleClickCase{"the key, the mouse moved onto the teacup, a click", {"grave move click"}, false},
        ConsoleClickCase{"the key's text after its release, then a click",
                         {"move", "grave-down-bare grave-up grave-text click"}, false},
        ConsoleClickCase{"the key and the press, the release in the next frame", {"move", "grave button-down", "button-up"},
                         false},
        ConsoleClickCase{"the key held, repeating, through the click",
                         {"move", "grave-down grave-repeat grave-repeat click grave-up"}, false},
        ConsoleClickCase{"the button pressed before the key and let go after it", {"move", "button-down grave button-up"},
                         true},
        ConsoleClickCase{"the key in one frame, the click in the next", {"move", "grave", "click"}, false}),
    [](const ::testing::TestParamInfo<ConsoleClickCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace

// The game's string table ends with its end marker, so a table cut short anywhere (the
// level's texts included) is reported as corrupted.
TEST(GameStringTableTest, EndsWithItsEndMarker) {
    std::ifstream in(OAK_GAME_FOLDER "/data/text/Strings.txt", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    oakStringTable table("Strings.txt", text.data(), text.size());
    ASSERT_NE(table.GetNewestName(), nullptr);
    EXPECT_STREQ(table.GetNewestName(), "END_OF_STRINGS");
}
