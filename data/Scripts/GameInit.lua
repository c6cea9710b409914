-- The game's shell: start-up, the screens around the level, and every global function
-- the program calls by name. The game manager runs this file when it is created, before
-- it publishes MAIN_FONT and the other font globals: the top level only defines.

Shell = {
    top = nil,          -- the shell screen in front (intro, menu, profiles or credits)
    hovered = {},       -- the buttons under the mouse, by name
    pendingMessages = {},
    fading = {},        -- the screens fading in, by number, until they take their keys
    uncovering = {},    -- the screens under one that fades out, by number, until it has gone
    lastNumber = 0,
    playersLoadResult = "",  -- what loading the players found damaged, until the profiles tell it
}

-- ---- screens -----------------------------------------------------------------------------

-- A shell screen: a scripted screen with the buttons it made, so that pausing it can
-- stop them (a paused screen only stops its sounds and movies).
function Shell.NewScreen(name, layer)
    local screen = CreateScreen()
    screen:SetName(name)
    screen:SetLayer(layer or LAYER_SCREEN)
    Shell.lastNumber = Shell.lastNumber + 1
    return { screen = screen, name = name, number = Shell.lastNumber, buttons = {}, keys = {}, ready = true,
             paused = false, closed = false }
end

-- A picture over the whole texture, centred on (x, y).
function Shell.Picture(rec, texture, x, y, z)
    local picture = rec.screen:CreateAnimation(texture)
    picture:SetXY(x, y)
    picture:SetZ(z or 0)
    return picture
end

-- Darkens what lies behind a dialog: any full-screen picture, drawn black and half clear.
function Shell.Shade(rec)
    local shade = Shell.Picture(rec, TEX_MENU_BACKGROUND, SCR_W / 2, SCR_H / 2, -0.1)
    shade:SetColor("0x90000000")
    return shade
end

-- A text in one of the game's fonts, centred on (x, y); the text is used as it stands.
function Shell.Label(rec, font, text, x, y, scale, color, z)
    local label = CreateTextEntityWOLocalization(font, text)
    rec.screen:AttachElement(label)
    label:SetXY(x, y)
    label:SetZ(z or 0.5)
    label:SetScale(scale or 1)
    if color then label:SetColor(color) end
    return label
end

-- A menu button: the plaque sprites of main.res, the title from the string table in the
-- menu font, the click sound, and the screen as its listener (which reports the mouse
-- entering and leaving through ScreenButtonMouseEnter/Leave).
function Shell.Button(rec, name, titleKey, x, y, scale, handler)
    local button = CreateButton("ButtonUp", "ButtonOver", "ButtonDown", name, rec.screen)
    rec.screen:AttachElement(button)
    button:SetXY(x, y)
    button:SetScale(scale or 1)
    local caption = button:GetCaption()
    caption:SetFont(MENU_FONT)
    caption:SetScale(0.72)
    caption:SetColor(COLOR_BUTTON_TITLE)
    caption:SetHighlightColor(COLOR_BUTTON_TITLE_OVER)
    button:SetTitle(GetString(titleKey))
    button:SetActionSound(SOUND_CLICK)
    button:SetAction(name, function() handler(name) end)
    table.insert(rec.buttons, button)
    return button
end

-- An invisible button over the whole screen: a click anywhere (or the key) runs the handler.
function Shell.ClickCatcher(rec, name, key, handler)
    local catcher = CreateButton("", "", "", name, nil)
    rec.screen:AttachElement(catcher)
    catcher:SetXY(SCR_W / 2, SCR_H / 2)
    catcher:SetZ(0.9)
    catcher:UseRectTestpointOnly(true)
    catcher:SetRect(0, 0, SCR_W, SCR_H)
    catcher:SetAction(name, function() handler(name) end)
    table.insert(rec.buttons, catcher)
    if key then Shell.Key(rec, catcher, key) end
    return catcher
end

-- A key that presses the control. A screen that fades in takes its keys once it is on show:
-- a key pressed before that was meant for what the player saw, as an Escape that skips the
-- intro in the frame its clip ends by itself, when the profile screen opens in its place.
function Shell.Key(rec, control, key)
    table.insert(rec.keys, { control = control, key = key })
    if rec.ready then control:SetKeyEquivalent(key) end
    return control
end

-- Called from the screen's own timer in every update of a screen that fades in, after its
-- fade step. A key that went down in the frame the fade ended still came before the screen
-- was on show.
function Shell.TakeKeys(number)
    local rec = Shell.fading[number]
    if rec == nil or rec.closed then return end
    local waiting = rec.screen:GetOpacity() < 1
    for _, entry in ipairs(rec.keys) do
        if Input_KeyDown(entry.key) then waiting = true end
    end
    if waiting then
        TimerDoString("Shell.TakeKeys(" .. number .. ")", 0, rec.screen:GetTimer())
        return
    end
    Shell.fading[number] = nil
    rec.ready = true
    for _, entry in ipairs(rec.keys) do entry.control:SetKeyEquivalent(entry.key) end
end

function Shell.Pause(rec)
    if not rec or rec.paused or rec.closed then return end
    rec.paused = true
    -- A fade in stands still while paused: what stays on show is shown whole.
    rec.screen:SetOpacity(1)
    -- Stopped buttons let go of the hover and take no clicks; they say so only while
    -- their screen still runs.
    for _, button in ipairs(rec.buttons) do button:Stop() end
    rec.screen:Stop()
end

function Shell.Resume(rec)
    if not rec or not rec.paused or rec.closed then return end
    rec.paused = false
    rec.screen:Go()
    for _, button in ipairs(rec.buttons) do button:Go() end
end

-- Pauses whatever is in front: the message box, the front shell screen, or else the
-- game's current screen (the level). Gives back what Shell.ResumeFront needs.
function Shell.PauseFront()
    local front = nil
    if MessageBox ~= nil then
        front = MessageBox.rec
    elseif Shell.top ~= nil and not Shell.top.closed then
        front = Shell.top
    end
    if front ~= nil then
        if front.paused then return {} end
        Shell.Pause(front)
        return { shell = front }
    end
    local current = GM:GetCurrentScreen()
    if current ~= nil and not current:IsPaused() then
        current:Stop()
        return { screen = current }
    end
    return {}
end

function Shell.ResumeFront(front)
    if front == nil then return end
    if front.shell ~= nil then
        Shell.Resume(front.shell)
    elseif front.screen ~= nil then
        -- The screen may have gone meanwhile.
        pcall(function() front.screen:Go() end)
    end
end

-- Closes a shell screen: faded out at the given speed, or at once without one.
function Shell.Close(rec, fadeSpeed)
    if not rec or rec.closed then return end
    -- A paused screen does not update, so it would never finish its fade.
    Shell.Resume(rec)
    rec.closed = true
    Shell.fading[rec.number] = nil
    if fadeSpeed then
        rec.screen:SetFadeSpeedMultiplier(fadeSpeed)
        rec.screen:ScreenDestroy()
    else
        rec.screen:Destroy()
    end
    Shell.ResetCursor()
end

function Shell.FadeIn(rec, speed)
    rec.screen:SetOpacity(0)
    rec.screen:SetFadeSpeedMultiplier(speed)
    rec.screen:ScreenShow()
    rec.ready = false
    for _, entry in ipairs(rec.keys) do entry.control:SetKeyEquivalent(KEY_NONE) end
    Shell.fading[rec.number] = rec
    TimerDoString("Shell.TakeKeys(" .. rec.number .. ")", 0, rec.screen:GetTimer())
end

-- Closes a screen that lies over another one, faded out at the given speed, and gives the
-- one below its input back once the fade is over: until then the player still sees the
-- closing screen, and a click meant for it (the second click of a double click on its
-- button) must not land on a button of the screen below.
function Shell.CloseOver(rec, fadeSpeed, below)
    Shell.Close(rec, fadeSpeed)
    if below == nil then return end
    Shell.uncovering[below.number] = below
    GTimerDoString("Shell.Uncover(" .. below.number .. ")", 1 / fadeSpeed)
end

function Shell.Uncover(number)
    local rec = Shell.uncovering[number]
    Shell.uncovering[number] = nil
    -- Whatever opened over it meanwhile gives it back when that closes.
    if rec ~= nil and Shell.top == rec and MessageBox == nil then Shell.Resume(rec) end
end

-- ---- cursor ------------------------------------------------------------------------------

-- Enter and leave of two buttons may come in either order within a frame: the cursor
-- follows the set of buttons under the mouse.
function Shell.UpdateCursor()
    if next(Shell.hovered) then
        APP:SetCustomCursor(CURSOR_ACTIVE)
    else
        APP:SetCustomCursor(CURSOR_DEFAULT)
    end
end

function Shell.ResetCursor()
    Shell.hovered = {}
    Shell.UpdateCursor()
end

function ScreenButtonMouseEnter(name)
    Shell.hovered[name] = true
    Shell.UpdateCursor()
end

function ScreenButtonMouseLeave(name)
    Shell.hovered[name] = nil
    Shell.UpdateCursor()
end

-- ---- sound -------------------------------------------------------------------------------

function Shell.PlayMenuMusic()
    if IsMusicLoaded(MUSIC_MENU) and GetCurrentMusicTrackName() ~= MUSIC_MENU then
        PlayMusic(MUSIC_MENU, true)
    end
end

function Shell.StopGameSounds()
    local music = GetCurrentMusicTrackName()
    if music ~= "" then StopMusic(music, true) end
    local ambient = GetCurrentAmbientSoundTrackName()
    if ambient ~= "" then StopAmbientSound(ambient, true) end
end

-- ---- texts -------------------------------------------------------------------------------

-- A text of the string table with each "$WORD" of the table given replaced by its value,
-- taken as it stands (a player's name may hold any character).
function Shell.TextWith(key, values)
    local text = GetString(key)
    for word, value in pairs(values) do
        local mark, value = "$" .. word, tostring(value)
        local from = 1
        while true do
            local at = string.find(text, mark, from, true)
            if not at then break end
            text = string.sub(text, 1, at - 1) .. value .. string.sub(text, at + #mark)
            from = at + #value
        end
    end
    return text
end

-- A text of the string table with "$NAME" replaced by the name.
function Shell.TextWithName(key, name)
    return Shell.TextWith(key, { NAME = name })
end

-- ---- saving ------------------------------------------------------------------------------

-- A save that fails is told once, with its reason, in a message box; it is told again only
-- after a save has succeeded in between. Every save of the scripts goes through
-- Shell.SavePlayers and is looked at at once; the game manager also saves on its own (a
-- level screen built, a play field gone), and Shell.WatchSaves looks at the last save's
-- result every frame for those.
function Shell.NoteSave()
    local why = GM.last_players_save_result_
    if why == "" then
        Shell.saveFailureTold = false
    elseif not Shell.saveFailureTold then
        Shell.saveFailureTold = true
        ShowMessageBox(GetString("SAVE_FAILED_TITLE"), Shell.TextWith("SAVE_FAILED", { REASON = why }))
    end
end

-- The players saved, a failure told; true when every file was written.
function Shell.SavePlayers()
    local saved = GM:SavePlayers()
    Shell.NoteSave()
    return saved
end

function Shell.WatchSaves()
    Shell.NoteSave()
    GTimerDoString("Shell.WatchSaves()", 0)
end

-- ---- the program's entry points ----------------------------------------------------------

-- Every sound, music and ambience of the game under its name; media that the build has
-- not made are left out quietly, so the game runs silent without them.
function InitResources()
    for _, entry in ipairs(GAME_SOUNDS) do
        if IsFileExists(entry[2]) then LoadSound(entry[1], entry[2]) end
    end
    for _, entry in ipairs(GAME_MUSIC) do
        if IsFileExists(entry[2]) then LoadMusic(entry[1], entry[2]) end
    end
    for _, entry in ipairs(GAME_AMBIENT) do
        if IsFileExists(entry[2]) then LoadAmbientSound(entry[1], entry[2]) end
    end
end

function StartApplication()
    APP:SetCustomCursor(CURSOR_DEFAULT)
    Shell.MakeConsoleKey()
    -- What loading the players found damaged: the profile screen tells it on its first visit.
    Shell.playersLoadResult = GM.last_players_load_result_
    Shell.WatchSaves()
    ShowIntro()
end

-- The window keeps its game while away: the application pauses the movies and the
-- music itself, and the game timer lets the game run on for a second.
function AppFocusLost() end
function AppFocusGain() end

-- The application has already noted the new mode in the current player's settings.
function FullScreenChange() end

-- Screens are opened and closed by the shell itself; nothing waits on their end.
function ScreenDidFinish(screen) end

-- The texture group of a level is named after the level.
function GetLevelResourcePath(level)
    return level
end

-- ---- the game's own flow -----------------------------------------------------------------

function StartLevel()
    if GM:GetCurrPlayer() == nil then
        ShowProfiles()
        return
    end
    if not IsFileExists(LEVEL_STUDY_SCRIPT) then
        DisplayMessage(GetString("ERRORS"), GetString("LEVEL_MISSING"))
        return
    end
    CloseProfiles()
    CloseMainMenu()
    Shell.StopGameSounds()
    Shell.ResetCursor()
    load_level(LEVEL_STUDY, LEVEL_STUDY_SCRIPT)
end

-- Ends the level screen of that name if it is the current one; the screen shown in its
-- place is current already.
local function EndLevelScreen(screen, level)
    if screen ~= nil and screen:GetName() == level then
        screen:DestroySelf()
    end
end

-- Called by the level once its last find has been celebrated, with the number of its finds.
function OnLevelComplete(level, found)
    level = level or LEVEL_STUDY
    local player = GM:GetCurrPlayer()
    if player ~= nil then
        local state = player.gameState
        state:SetState(COMPLETE_QUEST, "1")
        state:SetState(level .. "Found", tostring(found or 0))
        state:SetState(level .. "Complete", "1")
    end
    Shell.SavePlayers()
    local screen = GM:GetCurrentScreen()
    Shell.StopGameSounds()
    ShowCredits()
    EndLevelScreen(screen, level)
end

-- Called by the level when the player leaves it for the menu (its Menu button or Escape);
-- the level has kept its progress in the player's game state as it went.
function OnLevelLeave(level)
    level = level or LEVEL_STUDY
    Shell.SavePlayers()
    local screen = GM:GetCurrentScreen()
    Shell.StopGameSounds()
    ShowMainMenu()
    EndLevelScreen(screen, level)
end

-- ---- the rest of the shell ---------------------------------------------------------------

dofile("data/Scripts/Progress.lua")
dofile("data/Scripts/Screens/MessageBox.lua")
dofile("data/Scripts/Screens/Intro.lua")
dofile("data/Scripts/Screens/MainMenu.lua")
dofile("data/Scripts/Screens/Profiles.lua")
dofile("data/Scripts/Screens/Credits.lua")
dofile("data/Scripts/DevConsole.lua")
