// The framework's list box: a column of text items, one of which the left button
// selects; every press is reported to a listener. Drawn with a font of the resource
// script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/GUI/GUIEntity.h"
#include "framework/GUI/Listeners.h"
#include "platform/helpers/oakSprite.h"

namespace PlinthFramework {

class CListboxEntity : public CGUIEntity {
public:
    struct SItem {
        int value;
        std::string text;
    };

    CListboxEntity(const std::string& name, CListboxListener* listener);
    ~CListboxEntity() override;

    void Render() override;
    void OnPressChanged(bool pressed) override;
    // The resource script's font of that name; the line height follows it.
    virtual void SetFont(const std::string& name);

    // An empty text adds nothing.
    void AddItem(const std::string& text, int value);
    void RemoveItem(int index);
    void RemoveAllItems();
    int FindItemByText(const std::string& text) const;
    int FindItemByValue(int value) const;
    // Out of range (also -1) changes nothing.
    void SetSelectedPos(int index);
    int GetSelectedPos() const { return mSelected; }
    const SItem* GetItem(int index) const;
    const SItem* GetSelectedItem() const;
    int GetItemCount() const { return static_cast<int>(mItems.size()); }
    void SetLineHeight(float height) { mLineHeight = height; }
    float GetLineHeight() const { return mLineHeight; }
    void SetSelectionColor(std::uint32_t color) { mSelectionColor = color; }
    std::uint32_t GetSelectionColor() const { return mSelectionColor; }
    // Centred on the entity.
    void SetRectSize(float w, float h);
    const std::string& GetFontName() const { return mFontName; }
    CListboxListener* GetListener() const { return mListener; }

protected:
    // Rows that fit a rectangle of height H with rows of the given height.
    static int FittingRows(float H, float rowHeight, int available);
    int FirstVisible() const { return mFirstVisible; }
    void SetFontName(const std::string& name) { mFontName = name; }

private:
    // The line height a font of the resource script gives, 35 without one.
    static float LineHeightOf(const std::string& fontName);

    CListboxListener* mListener;
    std::vector<std::unique_ptr<SItem>> mItems;
    float mLineHeight;
    int mSelected = -1;
    int mFirstVisible = 0;
    oakSprite mSelectionSprite;
    std::string mFontName = "Main";
    std::uint32_t mSelectionColor = 0x64646464u;
};

}  // namespace PlinthFramework
