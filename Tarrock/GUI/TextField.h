// A one-line text box that shows its text centred in its rectangle and, while
// editable, takes one typed character per frame from the classes the script allows.
// Enter fires the action; there is no selection, cursor movement or clipboard.
//
// The text is UTF-8, as everywhere in the program (player names become XML and file
// names): characters are taken and classified as code points, and the length limit and
// Backspace count characters, not bytes.
#pragma once

#include <memory>
#include <string>

#include "Tarrock/GUI/GUIControl.h"

namespace Tarrock {

// Sent by nobody; kept as the name scripts know.
extern const std::string kTextChangedEvent;

// Membership of a code point in the classes a text field can accept.
bool IsLatinLetter(unsigned c);
bool IsDigitCharacter(unsigned c);
// a and o with diaeresis, a with ring, and their capitals.
bool IsEuropeanLetter(unsigned c);
// The 32 capital and 32 small letters from A to YA, without YO.
bool IsCyrillicLetter(unsigned c);
// ( ) - [ ] _ space and full stop.
bool IsSeparatorCharacter(unsigned c);

class CTextField : public CGUIControl {
public:
    CTextField();
    ~CTextField() override;

    void Update(float dt) override;
    void Render() override;
    // A click on the field does nothing.
    void OnPressChanged(bool pressed) override {}

    void SetText(const std::string& text) {
        if (text != mText) mText = text;
    }
    const std::string& GetText() const { return mText; }
    void SetTracking(float tracking);
    bool IsEditable() const { return mEditable; }
    void SetEditable(bool editable) { mEditable = editable; }
    // In characters; negative for no limit.
    int GetMaxLength() const { return mMaxLength; }
    void SetMaxLength(int length) { mMaxLength = length; }
    bool GetAcceptsSeparatorCharacters() const { return mAcceptsSeparators; }
    void SetAcceptsSeparatorCharacters(bool accepts) { mAcceptsSeparators = accepts; }
    bool GetAcceptsEuropeanCharacters() const { return mAcceptsEuropean; }
    void SetAcceptsEuropeanCharacters(bool accepts) { mAcceptsEuropean = accepts; }
    bool GetAcceptsCyrillicCharacters() const { return mAcceptsCyrillic; }
    void SetAcceptsCyrillicCharacters(bool accepts) { mAcceptsCyrillic = accepts; }

    bool IsCaretVisible() const { return mCaretVisible; }
    // Whether a typed code point may join the text as it stands.
    bool Accepts(unsigned c) const;

private:
    bool mEditable = false;
    float mCaretPeriod = 1.2f;
    bool mCaretVisible = false;
    float mCaretTime = 0.0f;
    bool mAcceptsSeparators = true;
    bool mAcceptsEuropean = false;
    bool mAcceptsCyrillic = false;
    std::string mText;
    int mMaxLength = -1;
    std::unique_ptr<float> mTracking;
};

// The entity manager owns the new field.
CTextField* CreateTextField();

}  // namespace Tarrock
