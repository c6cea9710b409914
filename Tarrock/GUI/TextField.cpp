/*
 * Implements the text field's character classes, its input handling and its drawing. While the
 * field is editable, each Update reads one code point from the core's input. It ignores 0 and
 * Escape, removes the last UTF-8 character on Backspace, fires the action on Enter, and otherwise
 * appends the code point when Accepts allows it. After that it restarts or advances the caret
 * timer that Render reads. Render borrows the cached font from the resource manager, sets its
 * opacity, tracking and scale for this field, draws the text centred, and then puts the font's own
 * values back.
 */
#include "Tarrock/GUI/TextField.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utf8.h>

#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "framework/Engine/Engine.h"
#include "platform/fonts/oakFont.h"
#include "platform/log/GameLog.h"

namespace Tarrock {

const std::string kTextChangedEvent = "TextChanged";

namespace {

// ASCII control codes, compared with the code point Input_GetChar reports.
const unsigned kBackspace = 8, kEnter = 13, kEscape = 27;

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits leaves 0x80: for
// example 0xA4 & 0xC0 gives 0x80, while the lead byte 0xC3 & 0xC0 gives 0xC0.
bool IsContinuationByte(char b) { return (static_cast<unsigned char>(b) & 0xC0u) == 0x80u; }

// Lead bytes only: a text a script set with stray bytes still counts without failing.
std::size_t CharacterCount(const std::string& text) {
    // For the bytes 61 C3 A4, only A4 is a continuation byte, so the count is 2.
    std::size_t n = 0;
    for (char b : text)
        if (!IsContinuationByte(b)) ++n;
    return n;
}

// Steps back over trailing continuation bytes to the lead byte and cuts before it: for 61 C3 A4,
// end goes from 3 to 2 and substr(0, 1) leaves 61.
std::string WithoutLastCharacter(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && IsContinuationByte(text[end - 1])) --end;
    // A run of continuation bytes with no lead byte goes as one character.
    if (end == 0) return std::string();
    return text.substr(0, end - 1);
}

}  // namespace

bool IsLatinLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDigitCharacter(unsigned c) { return c >= '0' && c <= '9'; }

bool IsEuropeanLetter(unsigned c) {
    // These are compared with the decoded code point, not with its UTF-8 bytes.
    return c == 0xE4 || c == 0xE5 || c == 0xF6 || c == 0xC4 || c == 0xC5 || c == 0xD6;
}

bool IsCyrillicLetter(unsigned c) { return c >= 0x410 && c <= 0x44F; }

// The c < 0x80 test keeps strchr within ASCII, and c != 0 is needed because strchr also finds the
// terminating NUL, so 0 would otherwise match.
bool IsSeparatorCharacter(unsigned c) { return c < 0x80 && c != 0 && std::strchr("()-[]_ .", static_cast<int>(c)); }

CTextField::CTextField() = default;

CTextField::~CTextField() = default;

// The value is allocated on the first call and overwritten after that; while mTracking is null,
// Render leaves the font's own tracking.
void CTextField::SetTracking(float tracking) {
    if (!mTracking) mTracking.reset(new float(tracking));
    *mTracking = tracking;
}

bool CTextField::Accepts(unsigned c) const {
    // The length is checked before the character class, so a full text refuses every character:
    // with a limit of 3 and the text "abc", nothing more is added, and a limit of 0 refuses
    // everything.
    if (mMaxLength >= 0 && CharacterCount(mText) >= static_cast<std::size_t>(mMaxLength)) return false;
    return IsLatinLetter(c) || IsDigitCharacter(c) || (mAcceptsEuropean && IsEuropeanLetter(c)) ||
           (mAcceptsCyrillic && IsCyrillicLetter(c)) || (mAcceptsSeparators && IsSeparatorCharacter(c));
}

void CTextField::Update(float dt) {
    CGUIControl::Update(dt);
    if (!mEditable) return;
    PlinthFramework::CEngine* engine = GetEntityEngine();
    // Returning here also skips the caret timer, so the caret keeps its last state.
    if (!engine || !engine->mOak) return;
    // The core reports the typed character as a code point.
    const int typed = engine->mOak->Input_GetChar();
    // A negative or zero value from the core counts as nothing typed.
    const unsigned c = typed > 0 ? static_cast<unsigned>(typed) : 0u;
    // Kept so that the code after the branch can tell whether the text changed.
    const std::string old = mText;
    if (c == 0 || c == kEscape) {
    } else if (c == kBackspace) {
        if (!mText.empty()) SetText(WithoutLastCharacter(mText));
    } else if (c == kEnter) {
        FireAction();
    } else if (c <= 0x10FFFF && Accepts(c)) {
        std::string appended = mText;
        utf8::append(static_cast<char32_t>(c), std::back_inserter(appended));
        SetText(appended);
    }
    // A change restarts the timer just above 0, so the caret shows at once after a keystroke.
    if (mText != old)
        mCaretTime = 0.01f;
    else
        mCaretTime += dt;
    // The caret shows in the first half of each period: with a period of 1.2, 2t/1.2 is 0 for t <
    // 0.6 (shown) and 1 for 0.6 ≤ t < 1.2 (hidden).
    mCaretVisible = static_cast<long long>(2.0f * mCaretTime / mCaretPeriod) % 2 == 0;
}

void CTextField::Render() {
    std::string fontName;
    // An attribute that reads as a number but not as text is logged and the field is not drawn.
    if (!GetAttribute("Font name", &fontName)) {
        float number = 0.0f;
        if (GetAttribute("Font name", &number)) {
            CGameLog::Instance()->Error("Text field \"" + GetName() + "\": the attribute \"Font name\" holds no text");
            return;
        }
    }
    // With keep set, the font stays cached; a missing file gives an empty handle, and the field
    // then draws nothing.
    CResourceManager::FontHandle handle = CResourceManager::GetInstance()->GetFont(fontName, true);
    oakFont* font = handle.GetValue();
    if (!font) return;
    // The font is shared through the cache, so its colour, tracking and scale are saved here and
    // restored at the end; no return lies between these two points.
    const std::uint32_t color = font->GetColor();
    const float tracking = font->GetTracking(), scale = font->GetScale();
    const float o = GetScrOpacity();
    // The alpha is the top byte scaled by the screen opacity: 0xFF at opacity 0.5 gives 127.5,
    // which the cast truncates to 127; a negative or NaN product becomes 0.
    float a = static_cast<float>(color >> 24) * o;
    if (!(a > 0.0f)) a = 0.0f;
    font->SetColor((color & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24));
    if (mTracking) font->SetTracking(*mTracking);
    font->SetScale(GetScrScale() * scale);
    const SRect& r = GetRect();
    const float cx = r.GetCenterX(), cy = r.GetCenterY();
    // The top of the text sits half the scaled font height above the rectangle's centre.
    const float y = cy - font->GetHeight() * font->GetScale() * 0.5f;
    if (mEditable) {
        const float w = GetScrScale() * font->GetStringWidth(mText.c_str());
        // Only the text is measured, not the appended caret, so the text stays in place while the
        // caret blinks.
        const float x = cx - std::trunc(w * 0.5f);
        if (mCaretVisible)
            font->Printf(x, y, 0, "%s|", mText.c_str());
        else
            font->Printf(x, y, 0, "%s", mText.c_str());
    } else {
        font->Render(cx, y, 2, mText.c_str());
    }
    font->SetScale(scale);
    font->SetTracking(tracking);
    font->SetColor(color);
}

CTextField* CreateTextField() {
    CTextField* field = new CTextField();
    AddToEntityManager(field);
    return field;
}

}  // namespace Tarrock
