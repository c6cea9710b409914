#include "platform/log/GameLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>
#include <utility>

#include "backend/os/files.h"
#include "platform/os/SystemInfo.h"
#include "platform/utils/Singleton.h"
#include "platform/utils/TextUtils.h"

namespace {

CGameLog::SaveFolderHook gSaveFolderHook = nullptr;
std::atomic<bool> gRunningWithoutLogs{false};

const char kHead[] =
    "<html>\n<head>\n<title>Game log</title></head>\n<body>\n\t\t<P><FONT face=\"Arial\" color=\"#999999\">\n"
    "\t\t\t<TABLE id=\"Table1\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">\n\t\t\t\t<TBODY>\n";
const char kFooter[] = "</TBODY></TABLE></FONT><FONT color=\"#999999\"></P></FONT></body></html>";

// Where a run starts. Row and system texts never hold it (see Neutralise), so
// only the log's own run blocks are counted.
const char kRunMarker[] = "Computername:";
const char kRunMarkerShown[] = "Computername&#58;";

const char kRunHeaderOpen[] =
    "\t\t\t\t\t<TR>\n\t\t\t\t\t\t<TD colSpan=\"2\" height=\"19\"><FONT color=\"#999999\" size=\"2\">";
const char kRunHeaderDate[] =
    "</FONT>\n\t\t\t</TD></TR>\n\t\t\t<TR>\n\t\t\t\t<TD width=\"96\" colSpan=\"2\" height=\"1\">\n"
    "\t\t\t\t\t<P><STRONG><FONT color=\"black\" size=\"2\">";
const char kRunHeaderAfterDate[] =
    "</FONT></STRONG></P>\n\t\t\t\t</TD>\n\t\t\t</TR>\n\t\t\t\t\t<TR>\n\t\t\t\t\t\t<TD colSpan=\"2\" height=\"19\">"
    "<FONT color=\"#999999\" size=\"2\">";
const char kRunHeaderClose[] =
    "</FONT>\n\t\t\t</TD></TR>\n\t\t\t<TR>\n\t\t\t\t<TD width=\"96\" colSpan=\"2\" height=\"1\">\n"
    "\t\t\t\t\t<P><FONT color=\"black\" size=\"2\">";

const char kInfoRowOpen[] =
    "</FONT></P>\n\t\t\t\t</TD>\n\t\t\t</TR>\n\t\t\t<TR>\n\t\t\t\t<TD width=\"96\" colSpan=\"2\" height=\"1\">\n"
    "\t\t\t\t\t<P><FONT color=\"black\" size=\"2\">";
// The processor and video rows close the row before them without indentation.
const char kInfoRowOpenFlush[] =
    "</FONT></P>\n\t\t\t\t</TD>\n</TR>\n\t\t\t<TR>\n\t\t\t\t<TD width=\"96\" colSpan=\"2\" height=\"1\">\n"
    "\t\t\t\t\t<P><FONT color=\"black\" size=\"2\">";
const char kMemoryRowOpen[] =
    "</FONT></P>\n\t\t\t\t</TD>\n\t\t\t</TR>\n\t\t\t<TR>\n\t\t\t\t<TD colSpan=\"2\" height=\"1\">\n"
    "\t\t\t\t\t<P><FONT color=\"black\" size=\"2\">Memory status: ";
const char kBlockClose[] =
    "\t\t\t\t\t</FONT></P>\n\t\t\t\t</TD>\n\t\t\t</TR>\n\t\t\t<TR>\n\t\t\t\t<TD colSpan=\"2\" height=\"17\">"
    "<FONT color=\"#999999\" size=\"2\">";
const char kBlockEnd[] = "</FONT>\n\t\t\t\t</TD>\n\t\t\t</TR>\n";

const char kRowOpen[] =
    "<TR>\n\t<TD width=\"12\" height=\"8\" valign=\"TOP\"><FONT color=\"#999999\" size=\"2\">\n";
const char kRowMiddle[] =
    "\t\t</FONT></TD>\t<TD width=\"1800\" height=\"8\"><FONT size=\"2\">\n\t<FONT color=\"black\" size=\"2\">\n";
const char kRowClose[] = "\t</FONT></TD>\n</TR>\n";

const char kWarningLabel[] = "\t\t<STRONG><FONT color=\"blue\">Warning:</FONT>\n\t\t</STRONG></FONT>";

const std::string& Hyphens() {
    static const std::string row(224, '-');
    return row;
}

std::string TwoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%02d", value);
    return buf;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

// Text inside a row cannot pass for a run start: the marker shows the same in a
// browser but no longer matches.
std::string Neutralise(std::string text) {
    ReplaceAll(text, kRunMarker, kRunMarkerShown);
    return text;
}

std::string SystemValue(const std::string& value) { return Neutralise(HtmlEscape(value)); }

// A row keeps at most kMaxKeptTextBytes of its text. The text is markup: the cut goes
// before a tag or character reference that it would leave open.
constexpr std::size_t kLongestTag = 256;
constexpr std::size_t kLongestReference = 10;

std::string RowText(const std::string& text) {
    if (text.size() <= Tarrock::kMaxKeptTextBytes) return text;
    std::string_view kept(text.data(), Tarrock::Utf8PrefixLength(text, Tarrock::kMaxKeptTextBytes));
    const size_t tag = kept.rfind('<');
    if (tag != std::string_view::npos && kept.size() - tag <= kLongestTag &&
        kept.find('>', tag) == std::string_view::npos)
        kept = kept.substr(0, tag);
    const size_t reference = kept.rfind('&');
    if (reference != std::string_view::npos && kept.size() - reference <= kLongestReference &&
        kept.find(';', reference) == std::string_view::npos)
        kept = kept.substr(0, reference);
    return std::string(kept) + Tarrock::CutNote(text.size());
}

// The file is kept with CR LF line ends, as a text-mode file on the original system.
std::string ToDisk(const std::string& text) { return Tarrock::WithCrLf(text); }

std::string MakeRow(const std::tm& tm, const std::string& rowText) {
    return kRowOpen + TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec) + ":  " +
           kRowMiddle + rowText + kRowClose;
}

// Where the whole rows among the first written bytes of a file's text end: behind the
// last row or run block that was written whole, else behind the head, else at 0.
std::size_t WholeRowsEnd(const std::string& disk, std::size_t written, std::size_t headEnd) {
    std::size_t end = written >= headEnd ? headEnd : 0;
    for (const std::string& close : {ToDisk(kRowClose), ToDisk(kBlockEnd)}) {
        if (written < headEnd + close.size()) continue;
        const std::size_t at = disk.rfind(close, written - close.size());
        if (at != std::string::npos && at >= headEnd) end = std::max(end, at + close.size());
    }
    return end;
}

// The most of an old file that the next run keeps. The four latest runs of an
// ordinary log take a few hundred kilobytes; a log that grew far beyond that keeps
// only the latest runs that fit, so that start-up never reads a huge file whole.
constexpr long kMaxKeptLogBytes = 8L << 20;

// The end of the old file as text: at most its last kMaxKeptLogBytes bytes, CR LF
// read as a line feed, and the last line ends with one.
std::string ReadOldTail(const std::string& path) {
    std::string text;
    // A pipe or device in the log's place is no old log: refused at once, never waited on.
    FILE* f = backend::os::OpenRegularFileStream(path);
    if (!f) return text;
    std::string raw;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > kMaxKeptLogBytes) std::fseek(f, size - kMaxKeptLogBytes, SEEK_SET);
        else std::rewind(f);
    }
    char buf[65536];
    size_t n;
    while (raw.size() < static_cast<size_t>(kMaxKeptLogBytes) && (n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        raw.append(buf, std::min(n, static_cast<size_t>(kMaxKeptLogBytes) - raw.size()));
    std::fclose(f);
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// The earlier runs to keep: at most the four latest run blocks with their rows, each
// whole. A file that does not end with the footer (cut short, or not ours) keeps
// nothing, and a run whose start lies before the text read is dropped with the
// runs before it.
std::string KeptRuns(const std::string& old, const std::string& footer) {
    if (old.size() < footer.size() + 1) return std::string();
    const size_t footerPos = old.size() - 1 - footer.size();
    if (old.compare(footerPos, footer.size(), footer) != 0) return std::string();

    // The block begins with the run header that leads to its marker.
    const std::string opening = std::string(kRunHeaderOpen) + Hyphens() + kRunHeaderDate;
    size_t start = std::string::npos;
    size_t before = footerPos;
    for (int i = 0; i < 4 && before > 0; ++i) {
        size_t found = old.rfind(kRunMarker, before - 1);
        if (found == std::string::npos) break;
        size_t blockStart = old.rfind(opening, found);
        if (blockStart == std::string::npos) break;
        start = blockStart;
        before = found;
    }
    if (start == std::string::npos) return std::string();
    return old.substr(start, footerPos - start);
}

}  // namespace

CGameLog::CGameLog() : mFooter(kFooter) {
    std::tm tm = LocalNow();
    mRunDate = TwoDigits(tm.tm_mday) + "." + TwoDigits(tm.tm_mon + 1) + "." + std::to_string(tm.tm_year + 1900) +
               ", " + TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min);
}

// The program's one log is the singleton's, whichever way a caller reaches it.
CGameLog* CGameLog::Instance() { return Tarrock::CSingleton<CGameLog>::Instance(); }

CGameLog::SaveFolderHook CGameLog::SetSaveFolderHook(SaveFolderHook hook) {
    return std::exchange(gSaveFolderHook, hook);
}

void CGameLog::SetFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMutex);
    Name(path);
    OpenLocked();
}

void CGameLog::SetFileLater(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMutex);
    Name(path);
    mLater = true;
    mHeldRows.clear();
}

void CGameLog::Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    OpenLocked();
}

std::string CGameLog::MakeHead() const { return kHead; }

void CGameLog::OpenLocked() {
    std::string output = MakeHead();
    output += KeptRuns(ReadOldTail(mPath), mFooter);

    output += kRunHeaderOpen + Hyphens() + kRunHeaderDate + mRunDate + kRunHeaderAfterDate + Hyphens() +
              kRunHeaderClose;
    output += kRunMarker + std::string(" ") + SystemValue(GetComputerNameText());
    output += kInfoRowOpen + std::string("OS: ") + SystemValue(GetOSName());
    output += kInfoRowOpen + std::string("Language: ") + SystemValue(GetLanguageText());
    output += kInfoRowOpenFlush + std::string("Processor: ") + SystemValue(GetProcessorText());
    output += kInfoRowOpenFlush + std::string("Video: ") + SystemValue(GetVideoText());
    output += kMemoryRowOpen + SystemValue(GetMemoryText());
    output += kBlockClose + Hyphens() + kBlockEnd;
    const std::string disk = ToDisk(output) + ToDisk(mHeldRows) + mFooter;
    const std::size_t headEnd = ToDisk(MakeHead()).size();
    const std::size_t blockEnd = disk.size() - ToDisk(mHeldRows).size() - mFooter.size();
    mRunBytes = mHeldRows.size();
    // Rows held until now belong to this run, and so does their limit.
    if (!mLater) mStopped = false;
    mHeldRows.clear();
    mLater = false;

    // Nor does opening it for writing wait for a reader of a pipe in its place: a pipe or
    // device there, with a reader or without, is no file for the log, and the log is off.
    int fd = backend::os::OpenRegularFileForWriting(mPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        SayNotKept(errno);
        return;
    }
    std::size_t written = 0;
    int error = backend::os::WriteAllAt(fd, 0, disk, &written);
    if (error == 0) {
        if (::close(fd) == 0 || errno == EINTR) return;
        // The bytes did not all reach the file (a network file system says so only
        // now): the file's size tells how many did.
        error = errno;
        struct stat st;
        fd = backend::os::OpenRegularFileForWriting(mPath, O_WRONLY, 0666, &st);
        if (fd < 0) {
            mStopped = true;
            SayNotKept(error);
            return;
        }
        written = std::min(disk.size(), static_cast<std::size_t>(st.st_size));
    }
    // Rows that came before the failure and reached the file whole stay, and the row
    // saying why the log stops goes behind them once this run's block is whole.
    const std::size_t end = WholeRowsEnd(disk, written, headEnd);
    EndAfterFailure(fd, static_cast<off_t>(end), error, end >= blockEnd);
    ::close(fd);
}

void CGameLog::EndAfterFailure(int fd, off_t at, int error, bool sayWhy) {
    mStopped = true;
    SayNotKept(error);
    // Nothing whole reached the file, not even the head: it stays empty.
    if (at == 0) {
        backend::os::EndFileAt(fd, 0, {});
        return;
    }
    if (!sayWhy) {
        backend::os::EndFileAt(fd, at, {mFooter});
        return;
    }
    const std::string stop =
        ToDisk(MakeRow(LocalNow(), kWarningLabel + std::string("The log of this run stops here: writing to its "
                                                               "file failed (") +
                                       std::error_code(error, std::generic_category()).message() +
                                       "): later rows are left out.")) +
        mFooter;
    backend::os::EndFileAt(fd, at, {stop, mFooter});
}

void CGameLog::SetRunLimit(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRunLimit = bytes;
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
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPath.empty()) {
        mPath = (gSaveFolderHook ? gSaveFolderHook() : std::string()) + "Log.html";
        OpenLocked();
    }
    if (mStopped) return;
    const std::tm tm = LocalNow();
    std::string row = MakeRow(tm, Neutralise(RowText(text)));
    if (mRunBytes + row.size() > mRunLimit) {
        mStopped = true;
        row = MakeRow(tm, kWarningLabel + std::string("The log of this run reached its limit of ") +
                              std::to_string(mRunLimit) + " bytes: later rows are left out.");
    }
    mRunBytes += row.size();
    if (mLater) {
        mHeldRows += row;
        return;
    }

    // The file is opened anew for each row: a pipe or device put in its place meanwhile
    // is refused as at the start.
    const int fd = backend::os::OpenRegularFileForWriting(mPath, O_RDWR);
    if (fd < 0) {
        SayNotKept(errno);
        return;
    }
    // The row goes over the footer; a file that does not end with it is only appended to.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return;
    }
    const off_t footerLen = static_cast<off_t>(mFooter.size());
    off_t at = end;
    if (end >= footerLen) {
        std::string tail(mFooter.size(), '\0');
        if (::pread(fd, &tail[0], tail.size(), end - footerLen) == footerLen && tail == mFooter) at = end - footerLen;
    }
    // Written straight to the file, unbuffered: a failure shows at the write that met
    // it, and the row's bytes start at at.
    const int error = backend::os::WriteAllAt(fd, at, ToDisk(row) + mFooter);
    if (error != 0) {
        EndAfterFailure(fd, at, error, true);
        ::close(fd);
        return;
    }
    if (::close(fd) == 0 || errno == EINTR) return;
    // A network file system may say only now that the bytes did not reach the file.
    const int closeError = errno;
    const int again = backend::os::OpenRegularFileForWriting(mPath, O_RDWR);
    if (again < 0) {
        mStopped = true;
        SayNotKept(closeError);
        return;
    }
    EndAfterFailure(again, at, closeError, true);
    ::close(again);
}

void CGameLog::Name(const std::string& path) {
    // The same file named again is the same log, which has said so already if it failed.
    if (!mNamed || path != mPath) mNotKeptSaid = false;
    mPath = path;
    mNamed = true;
}

void CGameLog::SayNotKept(int error) {
    // Rows written before the program named its log go to a file it did not choose: the
    // program says what becomes of its logs once it knows where they go.
    if (mNamed) SayLogNotKept(mPath, error, &mNotKeptSaid);
}

void SayLogNotKept(const std::string& path, int error, bool* said) {
    if (*said || gRunningWithoutLogs.load()) return;
    *said = true;
    // The checked open fails with EINVAL only for a path that is there but is no regular file.
    const std::string why =
        error == EINVAL ? std::string("not a regular file") : std::error_code(error, std::generic_category()).message();
    std::fprintf(stderr, "cannot keep the log %s: %s\n", path.c_str(), why.c_str());
    std::fflush(stderr);
}

void SetRunningWithoutLogs() { gRunningWithoutLogs = true; }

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
