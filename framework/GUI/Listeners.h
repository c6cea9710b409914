// The channels through which buttons and list boxes report to whoever created them.
// Every scripted screen listens to both.
#pragma once

#include <string>

namespace PlinthFramework {

class CButtonListener {
public:
    virtual ~CButtonListener() = default;

    // Each takes the button's name.
    virtual void ButtonPressed(const std::string& name) {}
    virtual void ButtonReleased(const std::string& name) {}
    virtual void ButtonMouseEnter(const std::string& name) {}
    virtual void ButtonMouseLeave(const std::string& name) {}

    int mEnabled = 1;
};

class CListboxListener {
public:
    virtual ~CListboxListener() = default;

    virtual void ItemSelected(const std::string& listboxName, const std::string& item) {}
};

}  // namespace PlinthFramework
