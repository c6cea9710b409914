-- The intro clip before the main menu: a click or Escape skips it. Without the clip the
-- menu comes at once.

Intro = nil

local function EndIntro()
    if Intro == nil then return end
    local rec = Intro
    Intro = nil
    Shell.top = nil
    Shell.Close(rec)
    ShowMainMenu()
end

-- The clip's end action.
function IntroFinished()
    EndIntro()
end

function ShowIntro()
    if not IsFileExists(INTRO_VIDEO) then
        ShowMainMenu()
        return
    end
    local rec = Shell.NewScreen("Intro")
    local soundtrack = IsFileExists(INTRO_SOUNDTRACK) and INTRO_SOUNDTRACK or ""
    local video = CreateVideoEntity(INTRO_VIDEO, soundtrack, false)
    if video == nil then
        Shell.Close(rec)
        ShowMainMenu()
        return
    end
    rec.screen:AttachElement(video)
    video:SetXY(SCR_W / 2, SCR_H / 2)
    -- The clip fills the width; black bands above and below.
    local scale = SCR_W / 640
    video:SetScale(scale)
    video:SetLoop(false)
    video:SetEndAction("IntroFinished")
    Shell.ClickCatcher(rec, "IntroSkip", KEY_ESCAPE, EndIntro)
    Intro = rec
    Shell.top = rec
    GM:SetCurrentScreen(rec.screen)
    video:PlayVideo()
end
