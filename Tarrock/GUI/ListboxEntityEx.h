// The list box scripts create: fonts from the texture and font cache, item and
// selection colours, a selection sprite and a font of its own for the selected row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Tarrock/GUI/SpriteCopy.h"
#include "framework/GUI/ListboxEntity.h"

namespace Tarrock {

class CListboxEntityEx : public PlinthFramework::CListboxEntity {
public:
    CListboxEntityEx(const std::string& name, PlinthFramework::CListboxListener* listener);
    ~CListboxEntityEx() override;

    void Render() override;
    // The font and the selected row's font; the line height stays.
    void SetFont(const std::string& name) override;

    void SetSelectFont(const std::string& name) { mSelectFontName = name; }
    // The selected row's font; empty: the font of the other rows.
    const std::string& GetSelectFont() const { return mSelectFontName; }
    // A copy of the sprite, with the texture it draws.
    void SetSelectSprite(const oakSprite* sprite) { mSelectionSprite.Assign(sprite); }
    oakSprite* GetSelectSprite() const { return mSelectionSprite.Get(); }
    void SetColor(const std::string& hex);
    std::uint32_t GetItemColor() const { return mItemColor; }
    void SetDisplaySelectionUnderText(bool under) { mSelectionUnderText = under; }
    void SetTextOffsetY(float offset) { mTextOffsetY = offset; }
    std::string GetSelectedName() const;

private:
    CSpriteCopy mSelectionSprite;
    std::string mSelectFontName;
    bool mSelectionUnderText = false;
    std::uint32_t mItemColor = 0xFFFFFFFFu;
    float mTextOffsetY = 0.0f;
};

// The entity manager owns the new list box.
CListboxEntityEx* CreateListBoxEntityEx(const std::string& name, PlinthFramework::CListboxListener* listener);

}  // namespace Tarrock
