#include "platform/log/GameLog.h"

#include <cstdio>

CGameLog* CGameLog::Instance() {
    static CGameLog instance;
    return &instance;
}

void CGameLog::SetFile(const std::string& path) {
    mPath = path;
    Open();
}

void CGameLog::Open() {
    if (mPath.empty()) return;
    if (FILE* f = std::fopen(mPath.c_str(), "w")) std::fclose(f);
}

void CGameLog::Info(std::string message) {
    WriteRow("\t\t<STRONG><FONT color=\"black\">Info:</FONT>\n\t\t</STRONG></FONT>" + message);
}
void CGameLog::Debug(std::string message) {
    WriteRow("\t\t<STRONG><FONT color=\"green\">Debug:</FONT>\n\t\t</STRONG></FONT>" + message);
}
void CGameLog::Warning(std::string message) {
    WriteRow("\t\t<STRONG><FONT color=\"blue\">Warning:</FONT>\n\t\t</STRONG></FONT>" + message);
}
void CGameLog::Error(std::string message) {
    WriteRow("\t\t<STRONG><FONT color=\"red\">Error:</FONT>\n\t\t</STRONG></FONT>" + message);
}

void CGameLog::WriteRow(const std::string& text) {
    if (mPath.empty()) return;
    FILE* f = std::fopen(mPath.c_str(), "a");
    if (!f) return;
    std::fputs("<tr><td>", f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputs("</td></tr>\n", f);
    std::fclose(f);
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}
