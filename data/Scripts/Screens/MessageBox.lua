-- The in-game message box: a board with a title, a text and an "OK" button, above every
-- screen, or a question with a button that confirms and one that cancels. The screen it
-- opens over is paused until it is closed; messages that come while one is shown wait
-- their turn.

MessageBox = nil

local BOX_X, BOX_Y = SCR_W / 2, SCR_H / 2
local BOARD_SCALE = 0.72           -- the dialog board at 461 x 374
local TEXT_WIDTH, TEXT_HEIGHT = 370, 170

local function ShowNext()
    local nextMessage = table.remove(Shell.pendingMessages, 1)
    if nextMessage == nil then return end
    if nextMessage.question then
        ShowQuestionBox(nextMessage.title, nextMessage.text, nextMessage.yesKey, nextMessage.onYes)
    else
        ShowMessageBox(nextMessage[1], nextMessage[2], nextMessage[3])
    end
end

-- Closes the box; a question's confirming button passes true, which runs its onYes.
function CloseMessageBox(confirmed)
    local box = MessageBox
    if box == nil then return end
    MessageBox = nil
    Shell.Close(box.rec)
    Shell.ResumeFront(box.behind)
    if box.onClose then box.onClose() end
    if confirmed == true and box.onYes then box.onYes() end
    ShowNext()
end

-- The board, its title and its text, over a shade that takes the clicks beside it.
local function OpenBox(title, text)
    local behind = Shell.PauseFront()
    local rec = Shell.NewScreen("MessageBox", LAYER_MESSAGE)
    Shell.Shade(rec)
    Shell.Picture(rec, TEX_DIALOG, BOX_X, BOX_Y, 0):SetScaleXY(BOARD_SCALE, BOARD_SCALE)
    -- Clicks beside the board go nowhere.
    Shell.ClickCatcher(rec, "MessageBlocker", nil, function() end)
    Shell.Label(rec, MENU_FONT, title, BOX_X, BOX_Y - 140, 0.8, COLOR_DIALOG_TITLE)
    local body = Shell.Label(rec, MAIN_FONT, text, BOX_X, BOX_Y - 88, 1.1, COLOR_DIALOG_TEXT)
    body:SetTextAlignment(OAKTEXT_CENTER + OAKTEXT_MIDDLE)   -- centred both ways in its box
    body:SetBorderSize(TEXT_WIDTH, TEXT_HEIGHT)
    body:SetAutoScale(true)
    return rec, behind
end

-- Shows the message now, or after the one on screen; onClose runs when it is dismissed.
function ShowMessageBox(title, text, onClose)
    if MessageBox ~= nil then
        table.insert(Shell.pendingMessages, { title, text, onClose })
        return
    end
    local rec, behind = OpenBox(title, text)
    Shell.Key(rec, Shell.Button(rec, "OK", "MESSAGE_OK", BOX_X, BOX_Y + 128, 0.7, function() CloseMessageBox() end),
              KEY_ENTER)
    MessageBox = { rec = rec, behind = behind, onClose = onClose }
end

-- Asks the question now, or after the message on screen: the button titled by the string
-- yesKey (or Enter) runs onYes, Cancel (or Escape) only closes the box.
function ShowQuestionBox(title, text, yesKey, onYes)
    if MessageBox ~= nil then
        table.insert(Shell.pendingMessages,
                     { question = true, title = title, text = text, yesKey = yesKey, onYes = onYes })
        return
    end
    local rec, behind = OpenBox(title, text)
    Shell.Key(rec, Shell.Button(rec, "Yes", yesKey, BOX_X - 100, BOX_Y + 128, 0.7, function() CloseMessageBox(true) end),
              KEY_ENTER)
    Shell.Key(rec, Shell.Button(rec, "Cancel", "MESSAGE_CANCEL", BOX_X + 100, BOX_Y + 128, 0.7,
                                function() CloseMessageBox(false) end), KEY_ESCAPE)
    MessageBox = { rec = rec, behind = behind, onYes = onYes }
end

-- The program's messages (display-mode problems and the like) after start-up.
function DisplayMessage(title, text)
    ShowMessageBox(title, text)
end
