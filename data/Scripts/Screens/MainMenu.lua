-- The main menu: the dusk moor, the game's logo, a greeting for the current player, what
-- the player has done in the study, and the buttons Play, Profiles, Credits and Quit. With
-- no player yet the profile screen opens over it by itself. Play is "Continue" while a
-- round of the study is under way and "Play again" once it is completed.

MainMenu = nil

local CENTRE_X = SCR_W / 2
-- The logo's picture has a clear band under its lettering, so its centre lies 20 lower.
local LOGO_Y = 158
local GREETING_Y = 262
local PROGRESS_Y = 302
local FIRST_BUTTON_Y = 352
local BUTTON_STEP = 84

-- A board over the menu reaches up to the logo: the logo steps aside rather than show cut.
function ShowMainMenuLogo(shown)
    if MainMenu == nil then return end
    for _, logo in ipairs(MainMenu.logos) do logo:SetVisible(shown) end
end

-- A text of the string table with "$FOUND" and "$TOTAL" filled in.
local function ProgressText(key, summary)
    return Shell.TextWith(key, { FOUND = summary.found, TOTAL = summary.total })
end

-- What the current player has done in the study, and the Play button's title to match.
local function UpdateMainMenuProgress()
    local text, title = "", "MENU_PLAY"
    if GM:GetCurrPlayer() ~= nil then
        if StudyLayout == nil then dofile("data/Scripts/Levels/StudyLayout.lua") end
        local summary = Progress.Summary(LEVEL_STUDY, #StudyLayout.finds)
        if summary.complete and summary.started then
            text, title = ProgressText("MENU_STUDY_COMPLETE_AGAIN", summary), "MENU_CONTINUE"
        elseif summary.complete then
            text, title = GetString("MENU_STUDY_COMPLETE"), "MENU_PLAY_AGAIN"
        elseif summary.started then
            text, title = ProgressText("MENU_STUDY_FOUND", summary), "MENU_CONTINUE"
        end
    end
    MainMenu.progress:SetText(text)
    MainMenu.play:SetTitle(GetString(title))
end

-- The greeting for whoever plays now, and what that player has done.
function UpdateMainMenuGreeting()
    if MainMenu == nil then return end
    local player = GM:GetCurrPlayer()
    if player ~= nil then
        MainMenu.greeting:SetText(Shell.TextWithName("MENU_WELCOME", player.name))
    else
        MainMenu.greeting:SetText(GetString("MENU_NO_PLAYER"))
    end
    UpdateMainMenuProgress()
end

function CloseMainMenu()
    if MainMenu == nil then return end
    local rec = MainMenu
    MainMenu = nil
    if Shell.top == rec then Shell.top = nil end
    Shell.Close(rec)
end

function ShowMainMenu()
    CloseMainMenu()
    local rec = Shell.NewScreen("MainMenu")
    Shell.Picture(rec, TEX_MENU_BACKGROUND, CENTRE_X, SCR_H / 2, 0)
    rec.logos = { Shell.Picture(rec, TEX_GAME_LOGO, CENTRE_X, LOGO_Y, 0.1) }
    if IS_COLLECTORS_EDITION then
        table.insert(rec.logos, Shell.Picture(rec, TEX_EDITION_LOGO, CENTRE_X + 160, LOGO_Y + 46, 0.2))
    end
    rec.greeting = Shell.Label(rec, MENU_FONT, "", CENTRE_X, GREETING_Y, 0.8, COLOR_GREETING)
    rec.progress = Shell.Label(rec, MAIN_FONT, "", CENTRE_X, PROGRESS_Y, 0.9, COLOR_PROGRESS)

    local y = FIRST_BUTTON_Y
    rec.play = Shell.Button(rec, "Play", "MENU_PLAY", CENTRE_X, y, 1, function() StartLevel() end)
    y = y + BUTTON_STEP
    Shell.Button(rec, "Profiles", "MENU_PROFILES", CENTRE_X, y, 1, function() ShowProfiles() end)
    y = y + BUTTON_STEP
    Shell.Button(rec, "Credits", "MENU_CREDITS", CENTRE_X, y, 1, function() ShowCredits() end)
    y = y + BUTTON_STEP
    Shell.Button(rec, "Quit", "MENU_QUIT", CENTRE_X, y, 1, function()
        ShowQuestionBox(GetString("MENU_QUIT"), GetString("QUIT_QUESTION"), "QUIT_YES", function() APP:Exit() end)
    end)

    MainMenu = rec
    Shell.top = rec
    UpdateMainMenuGreeting()
    Shell.FadeIn(rec, 3)
    GM:SetCurrentScreen(rec.screen)
    Shell.ResetCursor()
    Shell.PlayMenuMusic()

    if GM:GetCurrPlayer() == nil then ShowProfiles() end
end
