/*
 * Keeps the players and their save files, and applies the current player's settings to audio and
 * display. LoadPlayers checks the players' list against its checksum, loads each listed player's
 * state file, deletes files it finds damaged and activates the recorded current player.
 * SavePlayers writes each state file, then the list with a fresh checksum. Players leaving the
 * list move to mRemovedPlayers and are freed only with the manager. Setters act on the audio
 * manager or display at once and store the value in the current player's preferences, if any.
 * SetProfilesFile must come before loading or saving, since both use its path.
 */
#include "Base/GameManager/GameManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "Tarrock/Saving/XmlChecksum.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/paths.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"
#include "platform/utils/TextUtils.h"

using Tarrock::SPlayer;
using Tarrock::XMLDocument;

namespace {

// The players' list has root Players with two children: Profiles (attribute CurrentPlayer, one
// Player child with a Name per player) and Checksum (attribute Value). State files are checked
// over their Data element.
const char kPlayers[] = "Players";
const char kProfiles[] = "Profiles";
const char kPlayer[] = "Player";
const char kChecksum[] = "Checksum";
const char kName[] = "Name";
const char kValue[] = "Value";
const char kCurrentPlayer[] = "CurrentPlayer";
const char kData[] = "Data";
const char kStateSuffix[] = "_state.xml";

// Both strings are stored in mLastPlayersLoadResult; the second is followed directly by the
// player's name, so for a bad file of "bob" it reads "profile corrupted:bob".
const char kProfilesCorrupted[] = "profiles list corrupted";
const char kProfileCorrupted[] = "profile corrupted:";

// Null without an engine; callers then skip the audio call.
AudioManager* Audio() {
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->mAudioManager : nullptr;
}

// Writes into the SYSTEM section, and does nothing without an engine or its mOak.
void SetIniInt(const char* name, int value) {
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mOak) engine->mOak->Ini_SetInt("SYSTEM", name, value);
}

// The size test comes first so that the subtraction cannot wrap; for example "bob_state.xml" ends
// with "_state.xml".
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What stands at a path that is neither a save file nor a folder, for the log.
const char* OddKind(const std::filesystem::file_status& status) {
    if (std::filesystem::is_fifo(status)) return "a named pipe";
    if (std::filesystem::is_socket(status)) return "a socket";
    if (std::filesystem::is_block_file(status) || std::filesystem::is_character_file(status)) return "a device";
    return "not a regular file";
}

// Removes one save file by its full path; a folder of that name stays. So does a pipe,
// socket or device there, or a link to one: no save of ours, but someone else's, which
// the log names. True when a file was removed.
bool RemoveFile(const std::filesystem::path& path) {
    // symlink_status looks at the link itself, so a missing path or a real folder is passed over
    // before anything is followed.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    // status follows a link; when that fails, as for a dangling link, the check is skipped and the
    // link itself is removed.
    const std::filesystem::file_status target = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(target) && !std::filesystem::is_regular_file(target) &&
        !std::filesystem::is_directory(target)) {
        CGameLog::Instance()->Warning(HtmlEscape(path.string()) + " is " + OddKind(target) +
                                      ", not a save file; it is left as it is");
        return false;
    }
    // remove yields false when nothing was there, and ec carries the system's reason, which is
    // added only when it is set.
    if (!std::filesystem::remove(path, ec) || ec) {
        CGameLog::Instance()->Warning("Can't delete " + HtmlEscape(path.string()) + (ec ? ": " + HtmlEscape(ec.message()) : ""));
        return false;
    }
    return true;
}

// Removes a file that loading found damaged, or one that went with it, and says so: a
// player's progress is gone, and whoever misses it finds in the log where and why.
void RemoveDamagedFile(const std::filesystem::path& path) {
    // Paths and messages are HTML-escaped before they go into the log.
    if (RemoveFile(path)) CGameLog::Instance()->Warning("Deleted " + HtmlEscape(path.string()));
}

// Why a loaded players' file counts as damaged, for the log.
std::string WhyDamaged(const XMLDocument& document) {
    // A load without an XML error that still counts as damaged can only be a checksum mismatch.
    return document.GetErrorId() == TiXmlBase::TIXML_NO_ERROR ? std::string("its checksum does not match")
                                                                : document.GetErrorText();
}

// Set by each constructor and cleared only by the destructor of the manager it points at, so the
// latest manager made wins.
CGameManager* gCurrent = nullptr;

}  // namespace

CGameManager* CGameManager::Current() { return gCurrent; }

// GM is set before GameInit.lua runs so that the script can call into the manager; the globals
// after it are not yet set while it runs.
CGameManager::CGameManager() {
    gCurrent = this;
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    scripts->SetGlobal("GM", this);
    scripts->RunFile("data/Scripts/GameInit.lua");
    scripts->SetGlobal("MAIN_FONT", std::string("data/Font/main.fnt"));
    scripts->SetGlobal("MENU_FONT", std::string("data/Font/menu_font.fnt"));
    scripts->SetGlobal("COMICS_FONT", std::string("data/Font/comics_font.fnt"));
    scripts->SetGlobal("COLLECTORS_EDITION_OPENED", std::string("CollectorsEditionOpened"));
    scripts->SetGlobal("CE_EXTRAS_OPENED", std::string("CEExtrasOpened"));
    scripts->SetGlobal("COLLECTORS_EDITION_COMPLETED", std::string("CollectorsEditionCompleted"));
    scripts->SetGlobal("COMPLETE_QUEST", std::string("CompleteMainQuest"));
}

CGameManager::~CGameManager() {
    if (gCurrent == this) gCurrent = nullptr;
    // The timer is emptied before any player is freed.
    mGameTimer.Clear();
    for (SPlayer* player : mPlayers) Tarrock::DeleteScriptObject(player);
    for (SPlayer* player : mRemovedPlayers) Tarrock::DeleteScriptObject(player);
}

// Empty when there is no engine or it has no folder, so paths become relative. Otherwise it ends
// in a separator: "Saves" gives "Saves/".
std::string CGameManager::SaveFolder() const {
    PlinthFramework::CEngine* engine = GetEngine();
    std::string folder = engine ? engine->GetSaveFolder() : std::string();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

void CGameManager::SetProfilesFile(const std::string& relativeName) { mProfilesFile = SaveFolder() + relativeName; }

std::string CGameManager::StateFilePath(const std::string& name) const {
    // With folder "S/" and name "bob" this gives "S/data\bob_state.xml".
    return SaveFolder() + "data\\" + name + kStateSuffix;
}

void CGameManager::DeleteProfileFiles() {
    RemoveDamagedFile(backend::os::ResolveOwnFilePath(mProfilesFile));
    const std::filesystem::path folder = backend::os::ResolveOwnFilePath(SaveFolder() + "data/");
    std::error_code ec;
    std::vector<std::filesystem::path> doomed;
    // An error opening or walking the folder stops the loop; files gathered so far are still
    // deleted. Every file with the suffix is taken, whether the list names its player or not.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Paths are gathered first and removed afterwards, so no removal happens while the
        // iterator walks the folder.
        if (EndsWith(name, kStateSuffix)) doomed.push_back(folder / name);
    }
    // In name order, so that the log reads the same whatever order the folder keeps.
    std::sort(doomed.begin(), doomed.end());
    for (const std::filesystem::path& path : doomed) RemoveDamagedFile(path);
}

bool CGameManager::LoadPlayers() {
    mLastPlayersLoadResult.clear();
    mUnreadProfiles.clear();
    XMLDocument profiles(kPlayers);
    // Errors are kept in the document and read back through GetErrorId, so the result of Load
    // itself is not needed.
    profiles.Load(mProfilesFile);
    const std::string listFile = backend::os::ResolveOwnFilePath(mProfilesFile);
    const std::string listPath = HtmlEscape(listFile);
    // This error means the file is missing or could not be opened. In this branch the players
    // already held, and the current one, stay as they are.
    if (profiles.GetErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE) {
        // A list that is there but cannot be read (no leave to read it, a read error) is
        // no missing one: written anew at the next save, it would lose every player it names.
        std::error_code ec;
        // If the status call itself fails, exists is false and the list counts as missing: no
        // warning and nothing blocked.
        if (std::filesystem::exists(std::filesystem::status(listFile, ec))) {
            mUnreadProfiles = profiles.GetErrorText();
            CGameLog::Instance()->Warning("The players' list " + listPath + " can't be read (" +
                                          HtmlEscape(mUnreadProfiles) +
                                          "): the game starts without players, and the list is not written over");
        }
    } else {
        // A true result means damaged, either because the XML did not parse or because the stored
        // checksum over Profiles differs.
        if (Tarrock::CheckXmlChecksum(profiles, kProfiles)) {
            mLastPlayersLoadResult = kProfilesCorrupted;
            CGameLog::Instance()->Warning("The players' list " + listPath + " is damaged (" +
                                          HtmlEscape(WhyDamaged(profiles)) +
                                          "): it is deleted with every player's file, and the game starts "
                                          "without players");
            DeleteProfileFiles();
        } else {
            // Players a script still holds stay alive until the manager goes.
            mRemovedPlayers.insert(mRemovedPlayers.end(), mPlayers.begin(), mPlayers.end());
            mPlayers.clear();
            mCurrentPlayer = nullptr;
            boost::shared_ptr<XMLDocument::XMLElement> list;
            // Each matching child overwrites the last, so with several Profiles elements the last
            // one is used.
            for (const auto& child : profiles.GetRoot()->GetChildren())
                if (child->GetName() == kProfiles) list = child;
            if (!list) {
                mLastPlayersLoadResult = kProfilesCorrupted;
                CGameLog::Instance()->Warning("The players' list " + listPath + " holds no " + kProfiles +
                                              " element: the game starts without players, and no file is deleted");
            } else {
                // Cleared whenever its player is left out, so that ActivatePlayer is never asked
                // for a player that was not loaded.
                std::string current = list->GetAttributeString(kCurrentPlayer);
                std::set<std::string> listed;
                for (const auto& entry : list->GetChildren()) {
                    if (entry->GetName() != kPlayer) continue;
                    const std::string name = entry->GetAttributeString(kName);
                    // A later entry of a name would be a second copy of the same file,
                    // saved after the first and over whatever progress the first made.
                    if (!listed.insert(name).second) {
                        CGameLog::Instance()->Warning("The players' list names " + HtmlEscape(name) +
                                                      " more than once; only its first entry is loaded");
                        continue;
                    }
                    // A name that cannot be a file name never names a file: nothing is
                    // read or deleted for it.
                    if (!SPlayer::IsValidName(name)) {
                        if (name == current) current.clear();
                        // Each failure overwrites the result, so after two bad players only the
                        // later name remains.
                        mLastPlayersLoadResult = kProfileCorrupted + name;
                        CGameLog::Instance()->Warning("The players' list names " + HtmlEscape(name) +
                                                      ", which can't be a file name: the player is left out");
                        continue;
                    }
                    const std::string stateFile = StateFilePath(name);
                    XMLDocument state(kPlayers);
                    state.Load(stateFile);
                    // A listed player whose file is missing also counts as unread and is left out;
                    // RemoveFile then finds nothing to delete.
                    const bool unread = state.GetErrorId() == TiXmlBase::TIXML_ERROR_OPENING_FILE;
                    if (unread || Tarrock::CheckXmlChecksum(state, kData)) {
                        if (name == current) current.clear();
                        mLastPlayersLoadResult = kProfileCorrupted + name;
                        const std::filesystem::path path = backend::os::ResolveOwnFilePath(stateFile);
                        CGameLog::Instance()->Warning("Player " + HtmlEscape(name) + "'s file " +
                                                      HtmlEscape(path.string()) +
                                                      (unread ? " can't be read (" : " is damaged (") +
                                                      HtmlEscape(WhyDamaged(state)) + "): the player is left out");
                        RemoveDamagedFile(path);
                        continue;
                    }
                    // The player is built on the same file whose checksum was just checked, and
                    // its preferences are read from it.
                    SPlayer* player = new SPlayer(name, stateFile);
                    player->preferences.ReadXml(stateFile);
                    mPlayers.push_back(player);
                }
                // With showMessage true, a refused full-screen switch says why.
                if (!current.empty()) ActivatePlayer(current, true);
            }
        }
    }
    // Without a current player the setters reach only audio and display, so these defaults are not
    // stored anywhere.
    if (!mCurrentPlayer) {
        SetMusicVolume(0.5f);
        SetSoundVolume(0.5f);
        SetVoiceVolume(0.5f);
        DisplaySetFullScreen(true, true);
        DisplaySetWidescreen(false);
    }
    // Always true: failures go to the log and to mLastPlayersLoadResult.
    return true;
}

bool CGameManager::SavePlayers() {
    XMLDocument profiles(kPlayers);
    boost::shared_ptr<XMLDocument::XMLElement> list(new XMLDocument::XMLElement(kProfiles));
    boost::shared_ptr<XMLDocument::XMLElement> checksum(new XMLDocument::XMLElement(kChecksum));
    profiles.GetRoot()->AddElement(list);
    profiles.GetRoot()->AddElement(checksum);
    if (mCurrentPlayer) list->AddAttribute(kCurrentPlayer, mCurrentPlayer->name);
    bool saved = true;
    std::string why;
    // Only the first reason is kept: failures "a" and then "b" leave why as "a", and saved stays
    // false.
    auto failed = [&](const std::string& reason) {
        if (saved) why = reason;
        saved = false;
    };
    for (SPlayer* player : mPlayers) {
        std::string reason;
        // Only a name that can be a file name ever names a file.
        if (!SPlayer::IsValidName(player->name)) {
            CGameLog::Instance()->Warning("Player not saved: its name can't be a file name: " + HtmlEscape(player->name));
            failed("its name can't be a file name: " + player->name);
            continue;
        }
        boost::shared_ptr<XMLDocument::XMLElement> entry(new XMLDocument::XMLElement(kPlayer));
        entry->AddAttribute(kName, player->name);
        // The entry is added before its file is written, so a player whose write fails stays
        // listed and keeps its earlier file.
        list->AddElement(entry);
        // Where the loader looks for it, whatever path a script gave the state meanwhile.
        if (!player->WriteStateFile(StateFilePath(player->name), &reason)) failed(reason);
    }
    // Computed once every entry is in place, and only over the Profiles element; the Checksum
    // element is not part of it.
    checksum->AddAttribute(kValue, Tarrock::ChecksumText(Tarrock::ComputeXmlChecksum(list.get())));
    // The list is written last: every player it names has its file by then.
    std::string reason;
    // The state files have already been written; only the list is held back.
    if (!mUnreadProfiles.empty()) {
        reason = "the players' list could not be read (" + mUnreadProfiles + "), so it is not written over";
        CGameLog::Instance()->Warning("Can't save " + HtmlEscape(mProfilesFile) + ": " + HtmlEscape(reason));
        failed(reason);
    } else if (!profiles.Save(mProfilesFile, &reason)) {
        failed(reason);
    }
    // Empty when every write succeeded.
    mLastPlayersSaveResult = why;
    return saved;
}

bool CGameManager::AddPlayer(const std::string& name) {
    // A name that is not valid as a file name, or one already in use, is refused.
    if (!SPlayer::IsValidName(name) || GetPlayer(name)) return false;
    const std::string stateFile = StateFilePath(name);
    // Any file left under that name, for example from a player deleted earlier, is removed so the
    // new player does not inherit it; folders and special files stay, as in RemoveFile.
    RemoveFile(backend::os::ResolveOwnFilePath(stateFile));
    SPlayer* player = new SPlayer(name, stateFile);
    // The new player takes the current settings (the current player's or the defaults) and is not
    // made current.
    player->preferences.fullScreen = DisplayIsFullScreen();
    player->preferences.musicVolume = GetMusicVolume();
    player->preferences.soundVolume = GetSoundVolume();
    player->preferences.voiceVolume = GetVoiceVolume();
    player->preferences.customCursor = GetShowCustomCursor();
    mPlayers.push_back(player);
    return true;
}

bool CGameManager::DeletePlayer(const std::string& name) {
    // Names are unique, since AddPlayer and LoadPlayers both reject duplicates, so the first match
    // is the only one.
    auto it = std::find_if(mPlayers.begin(), mPlayers.end(), [&](SPlayer* p) { return p->name == name; });
    if (it == mPlayers.end()) return false;
    SPlayer* player = *it;
    mPlayers.erase(it);
    // Kept alive for scripts that may still hold it; freed with the manager.
    mRemovedPlayers.push_back(player);
    // The file goes at once, not at the next save.
    RemoveFile(backend::os::ResolveOwnFilePath(StateFilePath(name)));
    // The first remaining player becomes current, or none does; the display switch stays quiet.
    if (mCurrentPlayer == player) ActivatePlayer(mPlayers.empty() ? std::string() : mPlayers.front()->name, false);
    return true;
}

void CGameManager::SetCurrPlayer(const std::string& name) { ActivatePlayer(name, false); }

void CGameManager::ActivatePlayer(const std::string& name, bool showMessage) {
    // A name that matches no player leaves none current.
    SPlayer* player = name.empty() ? nullptr : GetPlayer(name);
    mCurrentPlayer = player;
    if (!player) return;
    // mCurrentPlayer is already set, so each setter also writes the value back into the same
    // preferences.
    SetMusicVolume(player->preferences.musicVolume);
    SetSoundVolume(player->preferences.soundVolume);
    SetVoiceVolume(player->preferences.voiceVolume);
    DisplaySetFullScreen(player->preferences.fullScreen, !showMessage);
    SetShowCustomCursor(player->preferences.customCursor);
    // The switch may have been refused.
    player->preferences.fullScreen = DisplayIsFullScreen();
}

SPlayer* CGameManager::GetPlayer(const std::string& name) const {
    for (SPlayer* player : mPlayers)
        if (player->name == name) return player;
    return nullptr;
}

// Without a current player these give the defaults: music 0.5, sound and voice 0.75, and true for
// the flags.
float CGameManager::GetMusicVolume() const { return mCurrentPlayer ? mCurrentPlayer->preferences.musicVolume : 0.5f; }
float CGameManager::GetSoundVolume() const { return mCurrentPlayer ? mCurrentPlayer->preferences.soundVolume : 0.75f; }
float CGameManager::GetVoiceVolume() const { return mCurrentPlayer ? mCurrentPlayer->preferences.voiceVolume : 0.75f; }
bool CGameManager::GetFullScreen() const { return mCurrentPlayer ? mCurrentPlayer->preferences.fullScreen : true; }
bool CGameManager::GetWidescreen() const { return mCurrentPlayer ? mCurrentPlayer->preferences.wideScreen : true; }
bool CGameManager::GetShowCustomCursor() const {
    return mCurrentPlayer ? mCurrentPlayer->preferences.customCursor : true;
}

void CGameManager::SetMusicVolume(float volume) {
    // Audio changes even without a player; the value is kept only in the current player's
    // preferences.
    if (AudioManager* audio = Audio()) audio->SetMusicVolume(volume);
    if (mCurrentPlayer) mCurrentPlayer->preferences.musicVolume = volume;
}

void CGameManager::SetSoundVolume(float volume) {
    if (AudioManager* audio = Audio()) audio->SetSoundVolume(volume);
    if (mCurrentPlayer) mCurrentPlayer->preferences.soundVolume = volume;
}

void CGameManager::SetVoiceVolume(float volume) {
    if (AudioManager* audio = Audio()) audio->SetVoiceVolume(volume);
    if (mCurrentPlayer) mCurrentPlayer->preferences.voiceVolume = volume;
}

void CGameManager::SetFullScreen(bool fullScreen) {
    // The ini value is inverted: full screen true writes Windowed 0.
    SetIniInt("Windowed", fullScreen ? 0 : 1);
    DisplaySetFullScreen(fullScreen, true);
    // This stores the value asked for, where ActivatePlayer reads back what the display actually
    // did.
    if (mCurrentPlayer) mCurrentPlayer->preferences.fullScreen = fullScreen;
}

void CGameManager::SetWidescreen(bool widescreen) {
    SetIniInt("Widescreen", widescreen ? 1 : 0);
    DisplaySetWidescreen(widescreen);
    if (mCurrentPlayer) mCurrentPlayer->preferences.wideScreen = widescreen;
}

void CGameManager::SetShowCustomCursor(bool show) {
    // Showing maps to cursor mode 1 and hiding to mode 3.
    if (mDisplay) mDisplay->SetCursorMode(show ? 1 : 3);
    if (mCurrentPlayer) mCurrentPlayer->preferences.customCursor = show;
}

// False without a display.
bool CGameManager::IsWidescreenModeSupported() const { return mDisplay && mDisplay->IsWidescreenModeSupported(); }

// Without a display this is the last value asked for, so a switch is never refused.
bool CGameManager::DisplayIsFullScreen() const { return mDisplay ? mDisplay->IsFullScreen() : mFullScreen; }

void CGameManager::DisplaySetFullScreen(bool fullScreen, bool quiet) {
    if (mDisplay) mDisplay->SetFullScreen(fullScreen, quiet);
    else mFullScreen = fullScreen;
}

void CGameManager::DisplaySetWidescreen(bool widescreen) {
    if (mDisplay) mDisplay->SetWidescreen(widescreen);
}

void CGameManager::UpdateGameTimer(float dt) {
    // While paused the frame's dt is dropped, not saved up for later.
    if (!mGameTimer.IsPaused()) mGameTimer.Update(dt);
}
