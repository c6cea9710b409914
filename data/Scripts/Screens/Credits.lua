-- The credits: the team's names rise over parchment once; at their end, or at a click or
-- Escape, the main menu comes back.

Credits = nil

-- Inside the parchment's frame, so nothing scrolled out shows over its border.
local AREA_X, AREA_Y, AREA_W, AREA_H = 112, 56, 800, 656
-- Where the block's top starts: the maker's logo just inside the area, in view at once.
local START_Y = AREA_Y + 70
local HINT_Y = 742

function CloseCredits()
    if Credits == nil then return end
    local rec = Credits
    Credits = nil
    if Shell.top == rec then Shell.top = nil end
    ShowMainMenu()
    Shell.Close(rec)
end

-- The credits text calls this in every update once the block has passed.
function CreditsFinished()
    CloseCredits()
end

function ShowCredits()
    CloseProfiles()
    CloseMainMenu()
    if Credits ~= nil then return end
    local rec = Shell.NewScreen("Credits")
    Shell.Picture(rec, TEX_CREDITS_BACKGROUND, SCR_W / 2, SCR_H / 2, 0)
    local text = CreateCreditsText()
    rec.screen:AttachElement(text)
    text:SetZ(0.5)
    -- The credits draw the menu font at their own scale, 27 pixels from name to name.
    text:SetScale(0.74)
    text:SetRect(AREA_X, AREA_Y, AREA_W, AREA_H)
    text:SetLoop(false)
    text:SetScrollPosition(START_Y)
    Shell.Label(rec, MAIN_FONT, GetString("CREDITS_HINT"), SCR_W / 2, HINT_Y, 0.8, COLOR_HINT)
    Shell.ClickCatcher(rec, "CreditsBack", KEY_ESCAPE, CloseCredits)
    Credits = rec
    Shell.top = rec
    Shell.FadeIn(rec, 2)
    GM:SetCurrentScreen(rec.screen)
    Shell.ResetCursor()
    Shell.PlayMenuMusic()
end
