/*
 * Draws and scrolls the credits block. The constructor takes the rectangle from the current render
 * state, or the engine's screen size when there is none, and loads the logos. Update lowers
 * mOffset, the screen y of the block's top, a little each frame. Render lays everything out
 * downward from that y: the logos, each section's heading and names, then the closing notice.
 * Render puts the menu font's colour, spacing and scale back as they were before.
 */
#include "Base/Credits/CreditsText.h"

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Render/RenderContext.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "platform/fonts/oakFont.h"
#include "platform/helpers/oakSprite.h"
#include "platform/log/GameLog.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"

// A fixed height in pixels that Update uses to tell when the block has passed; nothing measures it
// from what Render draws.
const float CCreditsText::kContentHeight = 2750.0f;

namespace {

// A heading key looked up in the string table, and the names drawn under it in order.
struct CreditsSection {
    const char* heading;
    std::initializer_list<const char*> names;
};

const CreditsSection kSections[] = {
    {"CREDITS_PRODUCERS", {"Mara Velden", "Ion Karvo"}},
    {"CREDITS_GAME_DESIGN", {"Ion Karvo", "Liesl Hartmann"}},
    {"CREDITS_HEAD_OF_PROGRAMMING", {"Tomas Reiner"}},
    {"CREDITS_LEAD_PROGRAMMERS", {"Anja Pohl", "Viktor Sand"}},
    {"CREDITS_PROGRAMMING", {"Emil Brandt", "Nora Quist", "Pavel Ost"}},
    {"CREDITS_ART_DIRECTOR", {"Greta Lund"}},
    {"CREDITS_LEAD_ARTIST", {"Sven Achter"}},
    {"CREDITS_ARTISTS", {"Ilse Marr", "Jonas Feld", "Karin Wiese", "Lena Stroh"}},
    {"CREDITS_HEAD_OF_3D_AND_ANIMATIONS", {"Oskar Brenn"}},
    {"CREDITS_3D_AND_ANIMATIONS", {"Rita Kolb", "Felix Umber"}},
    {"CREDITS_QUALITY_ASSURANCE", {"Hanna Tiel", "Mats Oberg", "Ute Falk"}},
    {"CREDITS_LEAD_COMPOSER", {"Bruno Lehr"}},
    {"CREDITS_COMPOSER", {"Clara Weit"}},
    {"CREDITS_SOUND_DESIGNER", {"David Ruhe"}},
};

const char kClosingNotice[] = "Thank you for playing!\nKarvo Game Studios";

// Gives an empty pointer, after a warning, when the texture can't be loaded; the drawing code
// checks for that before each use.
std::unique_ptr<Tarrock::CAnimation> Logo(const char* path) {
    std::unique_ptr<Tarrock::CAnimation> logo(Tarrock::CreateAnimationByTextureName(path));
    if (!logo) CGameLog::Instance()->Warning(std::string("Can't load credits logo ") + path);
    return logo;
}

// Puts alpha in the top byte over the low 24 bits of rgb: alpha 128 with 0x123456 gives
// 0x80123456.
std::uint32_t WithAlpha(std::uint32_t rgb, int alpha) {
    return (static_cast<std::uint32_t>(alpha) << 24) | (rgb & 0xFFFFFFu);
}

// Draws the logo white with the alpha at the point; its colours as they were after.
void DrawLogo(Tarrock::CAnimation* logo, float x, float y, int alpha) {
    if (!logo) return;
    // The four corner colours are saved before the one-argument SetColor and put back one by one
    // afterwards, so a logo with different corner colours keeps them.
    std::uint32_t corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = logo->GetColor(i);
    logo->SetColor(WithAlpha(0xFFFFFF, alpha));
    logo->RenderEx(x, y, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) logo->SetColor(corners[i], i);
}

}  // namespace

CCreditsText::CCreditsText() {
    PlinthFramework::CEngine* engine = GetEngine();
    // Used when no render state is current: the engine's screen size, with the origin left at 0,
    // 0.
    mRectW = engine ? engine->mScreenWidth : 0.0f;
    mRectH = engine ? engine->mScreenHeight : 0.0f;
    if (Tarrock::CRenderContext* context = Tarrock::CRenderContext::GetCurrent())
        if (Tarrock::CRenderContext::CRenderState* state = context->GetTopState()) {
            mRectX = state->mRect.x;
            mRectY = state->mRect.y;
            mRectW = state->mRect.width;
            mRectH = state->mRect.height;
        }
    // Before SetRect the block waits at the bottom of the rectangle.
    mOffset = mRectY + mRectH;
    mCollectors = GameApp::IsCollectorsEdition();
    mGameLogo = Logo("data/Texture/Logo/GameLogoMini.png");
    mMakerLogo = Logo("data/Texture/Logo/KarvoLogoMini.png");
    if (mCollectors) mEditionLogo = Logo("data/Texture/Logo/CE_mini.png");
}

CCreditsText::~CCreditsText() = default;

void CCreditsText::SetRect(float x, float y, float w, float h) {
    mRectX = x;
    mRectY = y;
    mRectW = w;
    mRectH = h;
    SetClippingRect(x, y, w, h);
    mOffset = y + h;
}

// At the default 30 pixels a second, with a rectangle at y 0 and 768 high, the block starts at
// 768. It passes once mOffset drops below -2750, after (768 + 2750) / 30, about 117 seconds.
void CCreditsText::Update(float dt) {
    mOffset -= mSpeed * dt;
    // With a content height of zero or less, the block never counts as passed.
    if (mContentHeight > 0.0f && mOffset < mRectY - mContentHeight) {
        if (mLoop) mOffset = mRectY + mRectH;
        else Tarrock::CScriptManager::Instance()->CallFunction("CreditsFinished");
    }
}

void CCreditsText::Render() {
    Apply();
    Tarrock::CResourceManager::FontHandle fontHandle = Tarrock::CResourceManager::GetInstance()->GetFont(GameApp::kMenuFont, true);
    oakFont* font = fontHandle.GetValue();
    std::uint32_t oldColor = 0;
    float oldScale = 1.0f;
    float oldSpacing = 1.0f;
    if (font) {
        oldColor = font->GetColor();
        oldScale = font->GetScale();
        oldSpacing = font->GetSpacing();
        font->SetScale(GetScrScale());
    }

    // Opacity from 0 to 1 scaled to a byte and truncated: 0.5 gives 127.
    const int alpha = static_cast<int>(255.0f * GetScrOpacity());
    const float centreX = mRectX + mRectW * 0.5f;
    float y = mOffset;
    DrawLogo(mMakerLogo.get(), centreX, y, alpha);
    if (mMakerLogo) y += mMakerLogo->GetHeight();
    y += 60.0f;
    DrawLogo(mGameLogo.get(), centreX, y, alpha);
    // Text starts 80 pixels above the game logo's bottom edge. The edition logo sits 58 above that
    // and 21 right of centre.
    float textY = y + (mGameLogo ? mGameLogo->GetHeight() : 0.0f) - 80.0f;
    if (mCollectors) DrawLogo(mEditionLogo.get(), centreX + 21.0f, textY - 58.0f, alpha);

    const std::uint32_t heading = WithAlpha(mBlackBackground ? 0xFFFF9B : 0x5B1110, alpha);
    const std::uint32_t name = WithAlpha(mBlackBackground ? 0xFFFFFF : 0x002A0C, alpha);
    if (font) {
        StringTable* strings = Tarrock::CSingleton<StringTable>::Instance();
        for (const CreditsSection& section : kSections) {
            font->SetColor(heading);
            font->Render(centreX, textY, OAKTEXT_CENTER, strings->Get(section.heading).c_str());
            // In each section the y moves 25 after the heading, 27 before each name and 75 after
            // the last name: a section with two names takes 25 + 54 + 75 = 154 pixels.
            textY += 25.0f;
            font->SetColor(name);
            for (const char* person : section.names) {
                textY += 27.0f;
                font->Render(centreX, textY, OAKTEXT_CENTER, person);
            }
            textY += 75.0f;
        }
        font->SetColor(heading);
        font->Render(centreX, textY, OAKTEXT_CENTER, kClosingNotice);
        font->SetColor(oldColor);
        font->SetSpacing(oldSpacing);
        font->SetScale(oldScale);
    }
    Restore();
}
