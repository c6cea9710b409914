// The developer console: an entity drawn on top of everything that shows the last
// output lines and an input line, keeps a history of entered lines in the save
// folder and hands each entered line to the scripts ("ProcessConsoleCommand").
// Script errors open it; a script can block itself on it until the user answers "y".
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/Entity/Entity.h"
#include "platform/oak/oak.h"

namespace Tarrock {

class CConsole : public PlinthFramework::CEntity {
public:
    static const unsigned kMaxLines = 25;

    // Made on first use, on the main thread: registered with the entity manager when
    // an engine runs, stopped and hidden, published as the script global "Console";
    // then the scripts register their commands.
    static CConsole* Instance();
    // The console when it exists, else null; never makes one.
    static CConsole* Existing();
    // Whether a line entered on the console (or run from a file of lines) is running now.
    static bool RunningALine();

    // A line of output from any thread. On the main thread it goes to the console at
    // once; from another thread (the texture loader) it waits, under a mutex, for the
    // main thread's next Print or FlushPending.
    static void Print(const std::string& text);
    // Hands lines printed by other threads to the console; main thread only.
    static void FlushPending();

    ~CConsole() override;

    void Update(float dt) override;
    void Render() override;
    // The console must outlive every script: a script's Destroy leaves it as it is.
    void Destroy() override;
    // Joins a render list only through the entity manager that owns it.
    void UpdateRenderRegistration() override;

    void AddLine(const std::string& text);
    void Log(const std::string& text) { AddLine(text); }
    void LogNumber(double value);
    void BlockExecution();
    bool RunFile(const std::string& path);
    void RegisterCommand(const std::string& name);
    void ClearHistory();
    void SetHeight(unsigned height) { mHeight = height; }
    float ElapsedTime() const { return 0.0f; }
    // Makes the console visible and running.
    void Open();

    // The frame's keys in the order they were typed, before anything else updates. While
    // the console takes input it takes the keyboard's events for itself alone; the
    // console key (grave) is taken here wherever the console stands and acts at its
    // place: the controls that have it as their key fire, so a key typed or a click made
    // after it goes where the input goes then. When the game has not yet had everything
    // typed or clicked before a key that opens the console, or the open console not yet
    // the clicks before a key that closes it, the key and what follows wait for the next
    // frame.
    void TakeKeys();

    // Key and character handling of one key-down event.
    bool HandleKey(const oakInputEvent& event);
    void OnChar(int chr);
    void ProcessLine(const std::string& line);
    void Autocomplete();

    // The output lines, oldest first.
    std::vector<std::string> GetLines() const;
    void Clear() { mLines.clear(); }
    const std::string& GetInput() const { return mInput; }
    const std::string& GetPrefix() const { return mPrefix; }
    const std::vector<std::string>& GetHistory() const { return mHistory; }
    unsigned GetHistoryPos() const { return mHistoryPos; }
    unsigned GetHeight() const { return mHeight; }
    bool IsBlocked() const { return mBlocked; }
    const std::list<std::string>& GetCommands() const { return mCommands; }
    const std::string& GetHistoryFile() const { return mHistoryFile; }

private:
    CConsole();

    static bool BlockedFrameFunc();
    // The console key's controls act, as their update would have them act for its press.
    void FireConsoleKey();
    static void DestroyAtExit();
    void LoadHistory();
    void SaveHistory() const;

    bool mBlocked = false;
    std::string mInput;
    std::string mPrefix;
    std::vector<std::string> mHistory;
    std::list<std::string> mLines;  // newest first
    std::list<std::string> mCommands;
    unsigned mHistoryPos = 0;
    unsigned mHeight = 100;
    std::string mHistoryFile;

    // Set once the entity manager owns the console: the exit-time destroyer then
    // leaves it to the manager.
    bool mOwnedByManager = false;
    oakCallback mSavedFrameFunc = nullptr;
};

}  // namespace Tarrock
