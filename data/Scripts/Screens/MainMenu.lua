-- The main menu: the dusk moor, the game's logo, a greeting for the current player and
-- the buttons Play, Profiles, Credits and Quit. With no player yet the profile screen
-- opens over it by itself.

MainMenu = nil

local CENTRE_X = SCR_W / 2
-- The logo's picture has a clear band under its lettering, so its centre lies 20 lower.
local LOGO_Y = 158
local GREETING_Y = 262
local FIRST_BUTTON_Y = 352
local BUTTON_STEP = 84

-- A board over the menu reaches up to the logo: the logo steps aside rather than show cut.
function ShowMainMenuLogo(shown)
    if MainMenu == nil then return end
    for _, logo in ipairs(MainMenu.logos) do logo:SetVisible(shown) end
end

-- The greeting for whoever plays now.
function UpdateMainMenuGreeting()
    if MainMenu == nil then return end
    local player = GM:GetCurrPlayer()
    if player ~= nil then
        MainMenu.greeting:SetText(Shell.TextWithName("MENU_WELCOME", player.name))
    else
        MainMenu.greeting:SetText(GetString("MENU_NO_PLAYER"))
    end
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

    local y = FIRST_BUTTON_Y
    Shell.Button(rec, "Play", "MENU_PLAY", CENTRE_X, y, 1, function() StartLevel() end)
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
    -- Messages kept from start-up come once there is a screen to show them over.
    if MessageBox == nil and #Shell.pendingMessages > 0 then
        local first = table.remove(Shell.pendingMessages, 1)
        ShowMessageBox(first[1], first[2], first[3])
    end
end
