/*
 * A list box that owns its items, uses -1 for no selection, and maps a left press to a row index.
 * The press uses the line height scaled by the larger of the two scales, counted from the first
 * visible row. Render looks the font up by name each frame and draws as many rows as fit the
 * rectangle's height, with the selection sprite stretched behind the selected row. Each press is
 * reported to the listener, whether or not it selected anything.
 */
#include "framework/GUI/ListboxEntity.h"

#include <cmath>
#include <limits>

#include "framework/Engine/Engine.h"
#include "platform/fonts/oakFont.h"
#include "platform/resource/ResDesc.h"
#include "platform/resource/oakResourceManager.h"

namespace PlinthFramework {

namespace {

// The resource script's font of that name, loaded on first use; null when the script
// does not define it or it does not load.
oakFont* ScriptFont(const std::string& name) {
    CEngine* engine = GetEngine();
    if (!engine || !engine->mResourceManager) return nullptr;
    if (!engine->mResourceManager->FindRes(RES_FONT, name)) return nullptr;
    return engine->mResourceManager->GetFont(name.c_str());
}

// Scales the alpha byte and clamps it to 0..255; the negated test also sends NaN to 0. Example:
// alpha 0xFF at opacity 0.5 gives 127.
std::uint32_t WithAlpha(std::uint32_t color, float opacity) {
    float a = static_cast<float>(color >> 24) * opacity;
    if (!(a > 0.0f)) a = 0.0f;
    if (a > 255.0f) a = 255.0f;
    return (color & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
}

}  // namespace

// Example: a font 30 high gives 30 * 0.5 + 15 = 30.
float CListboxEntity::LineHeightOf(const std::string& fontName) {
    oakFont* font = ScriptFont(fontName);
    return font ? font->GetHeight() * 0.5f + 15.0f : 35.0f;
}

// Starts from "Main", the default mFontName; the selection sprite is 1 by 1 on texture 0 and is
// stretched over a whole row when drawn.
CListboxEntity::CListboxEntity(const std::string& name, CListboxListener* listener)
    : mListener(listener), mLineHeight(LineHeightOf("Main")), mSelectionSprite(0, 0, 0, 1, 1) {
    SetName(name);
    mSelectionSprite.SetColor(mSelectionColor);
}

CListboxEntity::~CListboxEntity() = default;

void CListboxEntity::SetFont(const std::string& name) {
    mFontName = name;
    mLineHeight = LineHeightOf(name);
}

// Duplicate texts and values are kept; the finds return the first match.
void CListboxEntity::AddItem(const std::string& text, int value) {
    if (text.empty()) return;
    mItems.emplace_back(new SItem{value, text});
}

// Only removing the selected item clears the selection; mSelected is not shifted for other
// removals.
void CListboxEntity::RemoveItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    mItems.erase(mItems.begin() + index);
    if (index == mSelected) mSelected = -1;
}

void CListboxEntity::RemoveAllItems() {
    mSelected = -1;
    mItems.clear();
}

// An empty text never matches, just as AddItem never stores one.
int CListboxEntity::FindItemByText(const std::string& text) const {
    if (text.empty()) return -1;
    for (int i = 0; i < GetItemCount(); ++i)
        if (mItems[i]->text == text) return i;
    return -1;
}

int CListboxEntity::FindItemByValue(int value) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (mItems[i]->value == value) return i;
    return -1;
}

void CListboxEntity::SetSelectedPos(int index) {
    if (index >= 0 && index < GetItemCount()) mSelected = index;
}

const CListboxEntity::SItem* CListboxEntity::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return mItems[index].get();
}

const CListboxEntity::SItem* CListboxEntity::GetSelectedItem() const { return GetItem(mSelected); }

void CListboxEntity::SetRectSize(float w, float h) {
    const float x1 = GetScrX() - w / 2, y1 = GetScrY() - h / 2;
    mRect = oakRect(x1, y1, x1 + w, y1 + h);
}

// Counts rows while k + 1 < H / rowHeight, capped by available. Example: H 100, row 35 gives ratio
// 2.86 and 2 rows; H 70 gives ratio 2 and only 1 row, as a row ending exactly at the bottom is not
// counted.
int CListboxEntity::FittingRows(float H, float rowHeight, int available) {
    int k = 0;
    while (k < available && static_cast<float>(k + 1) < H / rowHeight) ++k;
    return k;
}

void CListboxEntity::OnPressChanged(bool pressed) {
    if (!pressed) return;
    CEngine* engine = GetEntityEngine();
    const float my = engine ? engine->mMouseY : 0.0f;
    // Scaled by the larger scale, where Render draws with the unscaled mLineHeight.
    const float row = mLineHeight * (GetScaleX() > GetScaleY() ? GetScaleX() : GetScaleY());
    // Rows of no height, and offsets no int holds, select nothing; the press is still told.
    if (row > 0.0f) {
        // Example: top 100, cursor 180, row 35 gives trunc(80 / 35) = 2, plus mFirstVisible.
        const double index = std::trunc(static_cast<double>(my - mRect.y1) / row) + mFirstVisible;
        if (index >= 0.0 && index < static_cast<double>(GetItemCount())) mSelected = static_cast<int>(index);
    }
    // The second argument is the same fixed string on every press, not the selected item's text.
    if (mListener) mListener->ItemSelected(GetName(), "11111");
}

void CListboxEntity::Render() {
    if (mItems.empty()) return;
    oakFont* font = ScriptFont(mFontName);
    if (!font) return;
    // The rows hang from the entity's screen position minus half of mRect's height, so drawing
    // follows the entity even before mRect is recentred.
    const float W = mRect.x2 - mRect.x1, H = mRect.y2 - mRect.y1, o = GetScrOpacity();
    const float X = GetScrX(), Y = GetScrY(), top = Y - H / 2;
    // The font is shared by name, so its colour is put back to opaque white after the rows.
    font->SetColor(WithAlpha(0xFFFFFFFFu, o));
    const int rows = FittingRows(H, mLineHeight, GetItemCount() - mFirstVisible);
    for (int k = 0; k < rows; ++k) {
        const int i = mFirstVisible + k;
        if (i == mSelected) {
            mSelectionSprite.SetColor(WithAlpha(mSelectionColor, o));
            mSelectionSprite.RenderStretch(X - W / 2, top + k * mLineHeight, X + W / 2, top + (k + 1) * mLineHeight);
        }
        // The text of each row is drawn whether or not it is selected, after the selection sprite
        // so it shows on top.
        font->Render(X, top - 7 + k * mLineHeight + 3, 2, mItems[i]->text.c_str());
    }
    font->SetColor(0xFFFFFFFFu);
}

}  // namespace PlinthFramework
