/*
 * Implements the text entity on a font shared through the resource manager's cache. Every drawing
 * or measuring method opens a FontStateGuard, sets its own scale, colour, tracking and spacing on
 * the font, and lets the guard put the font back at scope end. Tracking and spacing are pushed
 * only when the entity set them. SetText, SetBorderSize and SetAutoScale call Relayout, which can
 * only lower the scale. SplitToBox cuts text into lines and pages by measured width, and
 * ExplodeText feeds it whole sentences.
 */
#include "Tarrock/GUI/TextEntity.h"

#include <algorithm>
#include <cmath>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/HitTest.h"
#include "Tarrock/Scripting/ScriptHelpers.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/fonts/oakFont.h"
#include "platform/oak/oak_impl.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"

namespace Tarrock {

namespace {

OAK* Core() { return OAK_Impl::Instance(); }

// Everything a drawing or a measurement may change on the shared font, put back by
// the destructor.
class FontStateGuard {
public:
    explicit FontStateGuard(oakFont* font) : mFont(font) {
        if (!mFont) return;
        mScale = font->GetScale();
        mColor = font->GetColor();
        mBlend = font->GetBlendMode();
        mTracking = font->GetTracking();
        mSpacing = font->GetSpacing();
        mJustify = font->GetJustifyWidth();
        mRotation = font->GetRotation();
    }
    ~FontStateGuard() {
        if (!mFont) return;
        if (mFont->GetBlendMode() != mBlend) mFont->SetBlendMode(mBlend);
        mFont->SetColor(mColor);
        mFont->SetScale(mScale);
        mFont->SetTracking(mTracking);
        mFont->SetSpacing(mSpacing);
        mFont->SetJustifyWidth(mJustify);
        mFont->SetRotation(mRotation);
    }
    FontStateGuard(const FontStateGuard&) = delete;
    FontStateGuard& operator=(const FontStateGuard&) = delete;

    // The font's scale from before the guarded code changed it.
    float Scale() const { return mScale; }

private:
    oakFont* mFont;
    float mScale = 1.0f;
    std::uint32_t mColor = 0;
    int mBlend = 0;
    float mTracking = 0.0f;
    float mSpacing = 1.0f;
    float mJustify = 0.0f;
    float mRotation = 0.0f;
};

// Joins with single spaces, so the line breaks inside a page are lost: {"a", "b"} gives "a b", and
// no lines give an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ' ';
        out += lines[i];
    }
    return out;
}

bool HasBox(float w, float h) { return w != -1.0f && h != -1.0f; }

// The words between spaces; runs of spaces, and spaces at either end, give no empty words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (const std::string& piece : ExplodeString(" ", text))
        if (!piece.empty()) words.push_back(piece);
    return words;
}

}  // namespace

// A null entity, or an engine without an entity manager, adds nothing and gives false.
bool AddToEntityManager(PlinthFramework::CEntity* entity) {
    PlinthFramework::CEngine* engine = GetEngine();
    if (!entity || !engine || !engine->mEntityManager) return false;
    engine->mEntityManager->AddEntity(entity);
    return true;
}

CTextEntity::CTextEntity(const std::string& name) { SetName(name); }

CTextEntity::~CTextEntity() = default;

void CTextEntity::Update(float dt) { CGUIControl::Update(dt); }

void CTextEntity::OnHoverChanged(bool hovered) {
    if (IsPaused()) return;
    mCurrentColor = hovered ? mHighlightColor : mNormalColor;
}

void CTextEntity::SetFont(const std::string& name) {
    mFont = CResourceManager::GetInstance()->GetFont(name, true);
    if (oakFont* font = Font()) mNormalColor = mHighlightColor = mCurrentColor = font->GetColor();
}

void CTextEntity::AssignFont(const std::string& name) {
    mFont = CResourceManager::GetInstance()->GetFont(name, true);
    if (oakFont* font = Font()) mNormalColor = font->GetColor();
}

void CTextEntity::SetText(const std::string& text) {
    mText = text;
    Relayout();
}

void CTextEntity::EnableClipping(float x, float y, float w, float h) {
    float px = 0.0f, py = 0.0f;
    if (PlinthFramework::CEntity* parent = GetParent()) {
        px = parent->GetScrX();
        py = parent->GetScrY();
    }
    SetClippingRect(px + x, py + y, w, h);
}

// With a font scale of 1.5, a screen scale of 2 and an own scale of 0.5, text draws at 1.5.
float CTextEntity::FontScale() const {
    oakFont* font = Font();
    return (font ? font->GetScale() : 1.0f) * GetScrScale() * mScale;
}

float CTextEntity::GetHeight() {
    oakFont* font = Font();
    return font ? font->GetHeight() * GetScrScale() : 0.0f;
}

// The line count is taken inside the guard with the entity's scale and tracking. Height 20, scale
// 1.5, spacing 1.2 and 3 lines give 20 * 1.5 * 1.2 * 3 = 108.
float CTextEntity::GetTextHeight() {
    oakFont* font = Font();
    if (!font) return 0.0f;
    const float s = FontScale();
    int lines = 0;
    float spacing = 1.0f;
    {
        FontStateGuard guard(font);
        font->SetScale(s);
        if (mTrackingSet) font->SetTracking(mTracking);
        spacing = mSpacingSet ? mSpacing : font->GetSpacing();
        lines = font->GetWrappedLineCount(mBorderWidth * GetScrScaleX(), "%s", mText.c_str());
    }
    return font->GetHeight() * s * spacing * static_cast<float>(lines);
}

float CTextEntity::MeasureText(const std::string& text) {
    oakFont* font = Font();
    if (!font) return 0.0f;
    const float s = FontScale();
    FontStateGuard guard(font);
    font->SetScale(s);
    font->SetRotation(GetScrAngle());
    if (mTrackingSet) font->SetTracking(mTracking);
    return font->GetStringWidth(text.c_str());
}

float CTextEntity::GetWidth() {
    // The box width is returned as given, without scaling; without a box the text is measured at
    // FontScale.
    if (HasBox(mBorderWidth, mBorderHeight)) return mBorderWidth;
    return MeasureText(mText);
}

float CTextEntity::GetWidth(const std::string& text) { return GetScrScale() * MeasureText(text); }

// The flag lets a tracking of 0 override the font; until it is set, the font's own tracking
// applies everywhere.
void CTextEntity::SetTracking(float tracking) {
    mTracking = tracking;
    mTrackingSet = true;
}

float CTextEntity::GetTracking() {
    if (mTrackingSet) return mTracking;
    oakFont* font = Font();
    return font ? font->GetTracking() : 0.0f;
}

void CTextEntity::SetSpacing(float spacing) {
    mSpacing = spacing;
    mSpacingSet = true;
}

float CTextEntity::GetSpacing() {
    if (mSpacingSet) return mSpacing;
    oakFont* font = Font();
    return font ? font->GetSpacing() : 1.0f;
}

void CTextEntity::SetBorderSize(float w, float h) {
    mBorderWidth = w;
    mBorderHeight = h;
    Relayout();
}

void CTextEntity::SetColor(const std::string& hex) { SetColorValue(ParseHexColor(hex)); }

void CTextEntity::SetHighlightColor(const std::string& hex) { mHighlightColor = ParseHexColor(hex); }

void CTextEntity::SetAutoScale(bool autoScale) {
    mAutoScale = autoScale;
    Relayout();
}

void CTextEntity::Relayout() {
    oakFont* font = Font();
    // Nothing changes without auto scale, text, a font, a positive border width and a border
    // height of 0 or more, so a height of -1 never scales.
    if (!mAutoScale || mText.empty() || !(mBorderWidth > 0.0f) || !(mBorderHeight >= 0.0f) || !font) return;
    FontStateGuard guard(font);
    const float w = GetScrScaleX() * mBorderWidth;
    const float h = GetScrScaleY() * mBorderHeight;
    if (mSpacingSet) font->SetSpacing(mSpacing);
    if (mTrackingSet) font->SetTracking(mTracking);
    font->SetScale(1.0f);
    float fit = 0.0f;
    // Height 0 fits one line to the width: w 300 over a string width of 600 gives 0.5. Otherwise
    // the wrapped lines plus one are fitted to h: h 100, line height 20, spacing 1 and 4 lines
    // give sqrt(100 / 100) = 1.
    if (h <= 0.0f) {
        const float width = font->GetStringWidth(mText.c_str());
        if (width <= 0.0f) return;
        fit = w / width;
    } else {
        const int lines = font->GetWrappedLineCount(w, "%s", mText.c_str());
        const float lineHeight = font->GetHeight() * font->GetSpacing() * static_cast<float>(lines + 1);
        if (lineHeight <= 0.0f) return;
        fit = std::sqrt(h / lineHeight);
    }
    // Dividing by the screen scale and the font's own scale makes FontScale come out at the fit.
    // Because of std::min, a shorter text never grows the scale back.
    const float divisor = GetScrScale() * guard.Scale();
    if (divisor <= 0.0f) return;
    mScale = std::min(mScale, fit / divisor);
}

void CTextEntity::Render() {
    oakFont* font = Font();
    const float opacity = GetScrOpacity();
    if (mText.empty() || !font || opacity == 0.0f) return;
    OAK* oak = Core();
    FontStateGuard guard(font);
    if (mTrackingSet) font->SetTracking(mTracking);
    if (mSpacingSet) font->SetSpacing(mSpacing);
    if (mAlignment & 0x80) font->SetJustifyWidth(mBorderWidth * GetScrScaleX());
    // Opacity scales only the alpha byte, so 255 at 0.5 gives 127; the cap at 255 stops an opacity
    // above 1 from spilling into other bits.
    const std::uint32_t alpha = static_cast<std::uint32_t>((mCurrentColor >> 24) * opacity);
    font->SetColor((mCurrentColor & 0x00FFFFFFu) | (std::min<std::uint32_t>(alpha, 255u) << 24));
    font->SetBlendMode(mBlendMode);
    const float s = FontScale();
    font->SetScale(s);
    Apply();

    float X = GetScrX(), Y = GetScrY();
    const float A = GetScrAngle();
    const bool transformed = A != 0.0f && oak;
    // Rotated text draws at the origin of a transform that moves it to the screen position and
    // turns it by the angle; the transform is cleared at the end.
    if (transformed) {
        oak->Gfx_SetTransform(0, 0, X, Y, -A, 1, 1);
        X = 0.0f;
        Y = 0.0f;
    }
    const float height = font->GetHeight();
    if (!HasBox(mBorderWidth, mBorderHeight)) {
        float y = Y - height * s * 0.5f;
        // Unboxed text centres one line on Y. When these two alignment bits equal 8, it centres
        // all the lines instead: height 20, scale 1 and three lines start at Y - 30.
        if ((mAlignment & 0xC) == 8) y = Y - height * s * static_cast<float>(CountLines(mText)) * 0.5f;
        font->Render(X, y, mAlignment, mText.c_str());
    } else {
        const float w = mBorderWidth * GetScrScaleX(), h = mBorderHeight * GetScrScaleY();
        // With bit 2 set, as in the default alignment, the box starts half its width left of the
        // position.
        if (mAlignment & 2) X -= w * 0.5f;
        const float y = std::trunc(Y - s * height * 0.5f);
        font->PrintfBox(X, y, w, h, mAlignment, "%s", mText.c_str());
    }
    // An all-zero clip gives back the whole screen, so the clipping ends with this text.
    if (IsClippingEnabled() && oak) oak->Gfx_SetClipping(0, 0, 0, 0);
    if (transformed) oak->Gfx_SetTransform(0, 0, 0, 0, 0, 0, 0);
}

void CTextEntity::DrawBorderOutline() {
    oakFont* font = Font();
    OAK* oak = Core();
    // Draws nothing without a positive box or the core; without a font, the line height u is 0.
    if (!(mBorderWidth > 0.0f) || !(mBorderHeight > 0.0f) || !oak) return;
    const float u = font ? font->GetHeight() * font->GetSpacing() * GetScrScale() * mScale : 0.0f;
    const float left = GetScrX() - mBorderWidth / 2, right = GetScrX() + mBorderWidth / 2;
    float top = GetScrY() - u / 2, bottom = top + mBorderHeight;
    // With bit 4 set, the box moves up by half its height less one line: a height of 100 and u of
    // 20 move it up by 30.
    if (mAlignment & 4) {
        top -= mBorderHeight / 2 - u;
        bottom -= mBorderHeight / 2 - u;
    }
    const std::uint32_t green = 0xFF00FF00u;
    oak->Gfx_RenderLine(left, top, right, top, green, 0.5f);
    oak->Gfx_RenderLine(right, top, right, bottom, green, 0.5f);
    oak->Gfx_RenderLine(right, bottom, left, bottom, green, 0.5f);
    oak->Gfx_RenderLine(left, bottom, left, top, green, 0.5f);
}

// Greedy: words join a line while the line, a space and the next word measure under w. An empty
// text gives one empty page.
std::vector<std::string> CTextEntity::SplitToBox(const std::string& text, float w, float h) {
    std::vector<std::string> pages;
    const std::vector<std::string> words = Words(text);
    oakFont* font = Font();
    const float lineHeight =
        font ? font->GetHeight() * font->GetScale() * font->GetSpacing() * GetScrScale() * mScale : 0.0f;
    std::string line;
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && GetWidth(line + " " + words[i]) < w) {
            line += (line.empty() ? "" : " ") + words[i];
            ++i;
        }
        // A word wider than the box never fits beside anything: it takes a line of its
        // own, or the split would go round for ever.
        if (line.empty() && i < words.size()) line = words[i++];
        // A page closes before a line that would start at h or beyond: with line height 20 and h
        // 50, lines start at 0, 20 and 40, so each page holds three.
        if (static_cast<float>(lines.size()) * lineHeight >= h) {
            pages.push_back(Join(lines));
            lines.clear();
        }
        lines.push_back(line);
        line.clear();
    }
    pages.push_back(Join(lines));
    return pages;
}

std::vector<std::string> CTextEntity::ExplodeText(const std::string& text, float w, float h) {
    std::vector<std::string> result;
    // Without a font there are no pages, not even an empty one.
    if (!Font()) return result;
    const std::vector<std::string> sentences = SplitKeepingSeparators(text, {".", "!", "?", "..."});
    std::string acc;
    std::size_t j = 0;
    // Sentences gather while the gathered text fits one page. A sentence that overflows after
    // others flushes them as a page and is then tried alone. One that overflows alone gives its
    // first page and carries the rest on, and what is carried at the end is paged as well.
    while (j < sentences.size()) {
        std::vector<std::string> pages = SplitToBox(acc + sentences[j], w, h);
        if (pages.size() <= 1) {
            acc += sentences[j];
            ++j;
        } else if (acc.empty()) {
            result.push_back(pages[0]);
            acc = Join(std::vector<std::string>(pages.begin() + 1, pages.end()));
            ++j;
        } else {
            result.push_back(acc);
            acc.clear();
        }
    }
    if (!acc.empty())
        for (const std::string& page : SplitToBox(acc, w, h)) result.push_back(page);
    return result;
}

// The entity gets an empty name, and AssignFont leaves the highlight and current colours white.
CTextEntity* CreateTextEntityWOLocalization(const std::string& font, const std::string& text) {
    CTextEntity* entity = new CTextEntity("");
    entity->AssignFont(font);
    entity->SetText(text);
    AddToEntityManager(entity);
    return entity;
}

CTextEntity* CreateTextEntity(const std::string& font, const std::string& key) {
    return CreateTextEntityWOLocalization(font, CSingleton<StringTable>::Instance()->Get(key));
}

}  // namespace Tarrock
