// The engine's HTML diagnostic log.
#pragma once

#include <string>

class CGameLog {
public:
    static CGameLog* Instance();

    void SetFile(const std::string& path);
    void Open();

    void Info(std::string message);
    void Debug(std::string message);
    void Warning(std::string message);
    void Error(std::string message);
    void WriteRow(const std::string& text);

    const std::string& GetPath() const { return mPath; }

private:
    std::string mPath;
};

// Escapes the characters that would otherwise read as HTML markup.
std::string HtmlEscape(const std::string& text);
