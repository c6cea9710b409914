// The parsers under fuzzing write no HTML log: its rows would only fill a file, and
// the log's system information needs a graphics driver. Rows are dropped here.
#include "platform/log/GameLog.h"

CGameLog::CGameLog() = default;

CGameLog* CGameLog::Instance() {
    static CGameLog log;
    return &log;
}

void CGameLog::Info(std::string) {}
void CGameLog::Debug(std::string) {}
void CGameLog::Warning(std::string) {}
void CGameLog::Error(std::string) {}

std::string HtmlEscape(const std::string& text) { return text; }
