/*
 * Draws a list box whose rows use a font from the resource manager's cache. The selected row gets
 * a second font and an optional selection sprite, drawn under or over its text. Render changes the
 * colour and scale of these shared fonts while drawing and puts the old values back before it
 * returns. The factory hands each new list box to the entity manager.
 */
#include "Tarrock/GUI/ListboxEntityEx.h"

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/ControlDrawing.h"
#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "platform/fonts/oakFont.h"

namespace Tarrock {

CListboxEntityEx::CListboxEntityEx(const std::string& name, PlinthFramework::CListboxListener* listener)
    : CListboxEntity(name, listener) {
    SetSelectionColor(0xFFFFFFFFu);
}

CListboxEntityEx::~CListboxEntityEx() = default;

// Overwrites any font set through SetSelectFont, so a different font for the selected row must be
// set after this call.
void CListboxEntityEx::SetFont(const std::string& name) {
    // Only the name: the line height stays as it is.
    mSelectFontName = name;
    SetFontName(name);
}

void CListboxEntityEx::SetColor(const std::string& hex) { mItemColor = ParseHexColor(hex); }

std::string CListboxEntityEx::GetSelectedName() const {
    const SItem* item = GetSelectedItem();
    return item ? item->text : std::string();
}

void CListboxEntityEx::Render() {
    if (GetItemCount() == 0) return;
    const oakRect& r = GetRect();
    // The rect's height is centred on the screen Y, so rows start at top = Y - H / 2. For k = 2,
    // line height 20, scale 1.5 and text offset 4, the text goes at top + 1.5 * 40 + 1.5 * 4 = top
    // + 66.
    const float H = r.y2 - r.y1, X = GetScrX(), Y = GetScrY(), o = GetScrOpacity(), top = Y - H / 2;
    const float s = GetScale();
    CResourceManager* cache = CResourceManager::GetInstance();
    CResourceManager::FontHandle itemHandle = cache->GetFont(GetFontName(), true);
    oakFont* F = itemHandle.GetValue();
    if (!F) return;
    const std::uint32_t fColor = F->GetColor();
    const float fScale = F->GetScale();
    F->SetColor(ScopedSpriteOpacity::WithOpacity(mItemColor, o));
    F->SetScale(s);
    const float lineHeight = GetLineHeight();
    const int rows = FittingRows(H, lineHeight * s, GetItemCount() - FirstVisible());
    for (int k = 0; k < rows; ++k) {
        const int i = FirstVisible() + k;
        const std::string& text = GetItem(i)->text;
        const float y = top + s * (k * lineHeight) + s * mTextOffsetY;
        if (i != GetSelectedPos()) {
            F->Render(X, y, 2, text.c_str());
            continue;
        }
        CResourceManager::FontHandle selectHandle =
            cache->GetFont(mSelectFontName.empty() ? GetFontName() : mSelectFontName, true);
        oakFont* G = selectHandle.GetValue();
        if (G) {
            const std::uint32_t gColor = G->GetColor();
            const float gScale = G->GetScale();
            // The selected row's text is white, faded by the entity's opacity; the item colour
            // from SetColor only tints the other rows.
            G->SetColor(ScopedSpriteOpacity::WithOpacity(0xFFFFFFFFu, o));
            G->SetScale(s);
            if (!mSelectionUnderText) G->Render(X, y, 2, text.c_str());
            G->SetColor(gColor);
            G->SetScale(gScale);
        }
        if (oakSprite* sprite = mSelectionSprite.Get()) {
            ScopedSpriteOpacity fade(*sprite, 1.0f);
            sprite->SetColor(ScopedSpriteOpacity::WithOpacity(GetSelectionColor(), o));
            // The sprite is centred on its row and ignores the text offset: k = 2, line height 20
            // and scale 1 put it at top + 50.
            sprite->RenderEx(X, top + s * ((k + 0.5f) * lineHeight), 0.0f, 1.0f, s);
        }
        if (G && mSelectionUnderText) G->Render(X, y, 2, text.c_str());
    }
    F->SetColor(fColor);
    F->SetScale(fScale);
}

CListboxEntityEx* CreateListBoxEntityEx(const std::string& name, PlinthFramework::CListboxListener* listener) {
    CListboxEntityEx* box = new CListboxEntityEx(name, listener);
    AddToEntityManager(box);
    return box;
}

}  // namespace Tarrock
