// One text drawn with a shared bitmap font: captions, button titles, labels and paged
// dialogue. Drawn unboxed at its screen position or word-wrapped into a border box;
// it can shrink its own scale so the text fits the box, and cuts long texts into
// box-sized pages for the scripts.
//
// The font belongs to every entity that names the same file: each drawing or
// measuring call sets the font state it needs and puts the old state back before it
// returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/Render/RenderClipper.h"
#include "Tarrock/Resources/ResourceManager.h"

namespace Tarrock {

class CTextEntity : public CGUIControl, public CRenderClipper {
public:
    typedef CResourceManager::FontHandle FontHandle;

    explicit CTextEntity(const std::string& name);
    ~CTextEntity() override;

    void Update(float dt) override;
    void Render() override;
    void OnHoverChanged(bool hovered) override;

    // The font, its colour as the normal, highlight and current colour.
    void SetFont(const std::string& name);
    // The font as the factories set it: only the normal colour follows the font.
    void AssignFont(const std::string& name);
    const FontHandle& GetFont() const { return mFont; }

    void SetText(const std::string& text);
    const std::string& GetText() const { return mText; }
    // Clips to (x, y, w, h) from the parent's screen position now; later moves do not follow.
    void EnableClipping(float x, float y, float w, float h);
    void SetTextAlignment(int alignment) { mAlignment = alignment; }
    int GetTextAlignment() const { return mAlignment; }
    float GetHeight();
    float GetTextHeight();
    // The border width with a box, else the text's width.
    float GetWidth();
    // The string's width times the screen scale.
    float GetWidth(const std::string& text);
    void SetTracking(float tracking);
    float GetTracking();
    void SetBorderSize(float w, float h);
    float GetBorderWidth() const { return mBorderWidth; }
    float GetBorderHeight() const { return mBorderHeight; }
    void SetColor(const std::string& hex);
    void SetHighlightColor(const std::string& hex);
    void SetColorValue(std::uint32_t color) { mNormalColor = mCurrentColor = color; }
    std::uint32_t GetNormalColor() const { return mNormalColor; }
    std::uint32_t GetHighlightColor() const { return mHighlightColor; }
    std::uint32_t GetCurrentColor() const { return mCurrentColor; }
    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }
    void SetSpacing(float spacing);
    float GetSpacing();
    void SetBlendMode(int blend) { mBlendMode = blend; }
    void SetAutoScale(bool autoScale);
    bool GetAutoScale() const { return mAutoScale; }

    // Pages of the text for a w x h box: sentences stay whole where they fit.
    std::vector<std::string> ExplodeText(const std::string& text, float w, float h);
    // Lines of words narrower than w, gathered into pages of about h.
    std::vector<std::string> SplitToBox(const std::string& text, float w, float h);

    // Shrinks the scale until the text fits the box (auto scale only).
    void Relayout();
    // A debugging aid: the border box in green.
    void DrawBorderOutline();

private:
    oakFont* Font() const { return mFont.GetValue(); }
    // The font's scale times the screen scale times the own scale.
    float FontScale() const;
    float MeasureText(const std::string& text);

    FontHandle mFont;
    std::string mText;
    int mAlignment = 2;
    float mBorderWidth = -1.0f;
    float mBorderHeight = -1.0f;
    std::uint32_t mNormalColor = 0xFFFFFFFFu;
    std::uint32_t mHighlightColor = 0xFFFFFFFFu;
    std::uint32_t mCurrentColor = 0xFFFFFFFFu;
    float mTracking = 0.0f;
    float mSpacing = 1.0f;
    bool mTrackingSet = false;
    bool mSpacingSet = false;
    float mScale = 1.0f;
    int mBlendMode = 2;
    bool mAutoScale = false;
};

// Hands a new entity to the engine's entity manager; false when there is none.
bool AddToEntityManager(PlinthFramework::CEntity* entity);

// The script factories: the entity manager owns what they make.
CTextEntity* CreateTextEntity(const std::string& font, const std::string& key);
CTextEntity* CreateTextEntityWOLocalization(const std::string& font, const std::string& text);

}  // namespace Tarrock
