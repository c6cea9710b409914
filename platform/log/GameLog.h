// The engine's diagnostic log: "Log.html" in the save folder, holding the last
// five runs. The file is a complete HTML document after every row: each row is
// written over the closing footer, and the footer again behind it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

class CGameLog {
public:
    CGameLog();
    CGameLog(const CGameLog&) = delete;
    CGameLog& operator=(const CGameLog&) = delete;

    static CGameLog* Instance();

    // Where a row written before any path was set goes: the folder this hook
    // names (the engine's save folder) followed by "Log.html". The engine installs
    // it; without one, the current folder.
    using SaveFolderHook = std::string (*)();
    // The hook it replaces comes back.
    static SaveFolderHook SetSaveFolderHook(SaveFolderHook hook);

    void SetFile(const std::string& path);
    // Names the file without starting this run in it yet: rows written until Open
    // are kept, with the time they were written, and go into the file behind the
    // run's first rows when Open writes them.
    void SetFileLater(const std::string& path);
    // Starts this run in the file: the four latest earlier runs are kept.
    void Open();
    std::string MakeHead() const;

    // A message may hold markup of the caller's own; text from outside (scripts,
    // file and entity names) must come through HtmlEscape first.
    void Info(std::string message);
    void Debug(std::string message);
    void Warning(std::string message);
    void Error(std::string message);
    void WriteRow(const std::string& text);

    // The most the rows of one run may take in the file: a failure repeated every frame
    // must not fill the disk the players' saves go to. The row that would pass it is
    // replaced by one saying that the log stops there, and later rows are dropped.
    // A write that fails (a full disk) ends the run's rows the same way: what it left of
    // its row is cut off, the row saying why the log stops follows when there is room
    // for it, the footer in any case, and later rows are dropped.
    static constexpr std::size_t kDefaultRunLimit = std::size_t(64) << 20;
    void SetRunLimit(std::size_t bytes);
    std::size_t GetRunLimit() const { return mRunLimit; }

    const std::string& GetPath() const { return mPath; }
    const std::string& GetFooter() const { return mFooter; }
    const std::string& GetRunDate() const { return mRunDate; }

private:
    void OpenLocked();
    // Ends the file of a run whose write failed at byte at of fd, the end of its last
    // whole row, and stops the run's rows.
    void EndAfterFailure(int fd, off_t at, int error, bool sayWhy);
    // The file the program names for the log.
    void Name(const std::string& path);
    // Says on standard error, once for this log's file, that it cannot be kept.
    void SayNotKept(int error);

    std::string mPath;
    bool mLater = false;       // SetFileLater named the file and Open has not come
    std::string mHeldRows;     // the rows written meanwhile
    std::size_t mRunLimit = kDefaultRunLimit;
    std::size_t mRunBytes = 0;  // what this run's rows took so far
    bool mStopped = false;      // the run's rows stopped: the limit was reached or a write failed
    bool mNamed = false;        // the program named the file (rather than rows finding it)
    bool mNotKeptSaid = false;  // standard error was told that this file cannot be kept
    std::string mFooter;
    std::string mRunDate;
    std::mutex mMutex;  // one row or one Open at a time: the preloader thread writes too
};

// Says on standard error that the log file at path cannot be kept, and why: the errno of
// the failure, where EINVAL from the checked open means that no regular file stands
// there. Each log says it once, *said being its own mark; nothing is said once the
// program has said that it runs without logs.
void SayLogNotKept(const std::string& path, int error, bool* said);
// The program has told the user that it runs without logs: the logs fail in silence.
void SetRunningWithoutLogs();

// Escapes "&", "<" and ">", so that a text shows as it stands.
std::string HtmlEscape(const std::string& text);
