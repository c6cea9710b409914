-- The profile screen, a board over the main menu: a name field, the list of players and
-- the buttons Add, Select, Delete and Back. Every change is saved at once, so the
-- players' files always match what the list shows.

Profiles = nil

local CENTRE_X, CENTRE_Y = SCR_W / 2, SCR_H / 2
local TITLE_Y = 170
local FIELD_Y = 222
local LIST_Y = 381
local LIST_ROWS = 5
local LIST_ROW = 48
local LIST_W, LIST_H = 400, LIST_ROWS * LIST_ROW + 10
-- The list draws its names and its lit row at this scale, so that the longest name the
-- game takes (PLAYER_NAME_MAX_LENGTH of its widest letter) fits its row; the selected name
-- is in the bold font, which the list draws at that font's own size. The rows under the
-- list are drawn as high as the lit row.
local LIST_SCALE = 0.9
-- Where a name's line starts in its row: the main font's 38-pixel line, at the list's
-- scale, centred in the row.
local LIST_TEXT_Y = LIST_ROW / 2 / LIST_SCALE - 38 / 2
local BUTTON_LEFT_X, BUTTON_RIGHT_X = CENTRE_X - 124, CENTRE_X + 124
local BUTTON_ROW1_Y, BUTTON_ROW2_Y = 534, 590
local BUTTON_SCALE = 0.8
local FIELD_LINE_Y = 668           -- under the board

local function Trim(text)
    return (string.gsub(text, "^%s*(.-)%s*$", "%1"))
end

local function Warn(key)
    ShowMessageBox(GetString("PROFILES_TITLE"), GetString(key))
end

-- What loading the players found damaged, told in the game's words on the screen's first
-- visit after the load and never again: the whole list started anew, or one player (the last
-- one found, when there were several) taken off it.
local function TellPlayersLoadResult()
    local found = Shell.playersLoadResult
    if found == nil or found == "" then return end
    Shell.playersLoadResult = ""
    local player = string.match(found, "^profile corrupted:(.*)$")
    local text
    if found == "profiles list corrupted" then
        text = GetString("PROFILES_LIST_DAMAGED")
    elseif player ~= nil then
        text = Shell.TextWithName("PROFILES_PLAYER_DAMAGED", player)
    else
        text = GetString("PLAYERS_DAMAGED")
    end
    ShowMessageBox(GetString("PROFILES_TITLE"), text)
end

-- The list shows the players in their order, the current one selected.
function RefreshProfiles()
    if Profiles == nil then return end
    local list = Profiles.list
    list:RemoveAllItems()
    local current = GM:GetCurrPlayer()
    local players = GM:GetPlayers()
    for i = 0, players:size() - 1 do
        local player = players:get(i)
        list:AddItem(player.name, i)
        if current ~= nil and player.name == current.name then list:SetSelectedPos(i) end
    end
    UpdateMainMenuGreeting()
end

function ProfilesAdd()
    local field = Profiles.field
    local name = Trim(field:GetText())
    if name == "" then return Warn("PROFILES_EMPTY_NAME") end
    if GM:GetPlayer(name) ~= nil then return Warn("PROFILES_NAME_TAKEN") end
    if GM:GetProfilesCount() >= MAX_PLAYERS then return Warn("PROFILES_TOO_MANY") end
    -- The manager refuses what cannot name a player's file: a leading dot or two dots.
    if not GM:AddPlayer(name) then return Warn("PROFILES_NAME_REFUSED") end
    GM:SetCurrPlayer(name)
    Shell.SavePlayers()
    field:SetText("")
    RefreshProfiles()
end

-- The action on the list's chosen player, then the players saved and listed anew; with
-- nobody chosen, a message says so.
local function ForSelected(action)
    local name = Profiles.list:GetSelectedName()
    if name == "" then return Warn("PROFILES_NONE_SELECTED") end
    action(name)
    Shell.SavePlayers()
    RefreshProfiles()
end

function ProfilesSelect()
    ForSelected(function(name) GM:SetCurrPlayer(name) end)
end

function ProfilesDelete()
    ForSelected(function(name) GM:DeletePlayer(name) end)
end

-- Back to the menu, once somebody plays.
function ProfilesBack()
    if GM:GetCurrPlayer() == nil then return Warn("PROFILES_CHOOSE_FIRST") end
    CloseProfiles()
end

-- The name field at its limit takes no more letters and says nothing of it: its slot then
-- glows and a line under the board says why. Runs in every update of the profile screen.
function ProfilesWatchField()
    local rec = Profiles
    if rec == nil then return end
    local full = string.len(rec.field:GetText()) >= rec.field:GetMaxLength()
    if full ~= rec.fieldFull then
        rec.fieldFull = full
        rec.fieldSlot:SetColor(full and COLOR_FIELD_FULL or "0xFFFFFFFF")
        rec.fieldLine:SetText(full and rec.limitText or GetString("PROFILES_NAME_CHARACTERS"))
        rec.fieldLine:SetColor(full and COLOR_FIELD_LIMIT or COLOR_FIELD_RULE)
    end
    TimerDoString("ProfilesWatchField()", 0, rec.screen:GetTimer())
end

function CloseProfiles()
    if Profiles == nil then return end
    local rec = Profiles
    Profiles = nil
    Shell.top = MainMenu
    Shell.CloseOver(rec, 5, MainMenu)
    ShowMainMenuLogo(true)
    UpdateMainMenuGreeting()
end

function ShowProfiles()
    if Profiles ~= nil then return end
    if MainMenu ~= nil then Shell.Pause(MainMenu) end
    ShowMainMenuLogo(false)
    local rec = Shell.NewScreen("Profiles", LAYER_DIALOG)
    Shell.Shade(rec)
    Shell.Picture(rec, TEX_DIALOG, CENTRE_X, CENTRE_Y, 0)
    Shell.Label(rec, MENU_FONT, GetString("PROFILES_TITLE"), CENTRE_X, TITLE_Y, 0.9, COLOR_DIALOG_TITLE)

    -- The name field: typing goes here; Enter adds the player. Its caption sits on the
    -- board to its left, so a first-time player sees where the name goes.
    Shell.Label(rec, MAIN_FONT, GetString("PROFILES_NAME"), CENTRE_X - 248, FIELD_Y - 5, 0.8, COLOR_DIALOG_TEXT)
    rec.fieldSlot = Shell.Picture(rec, TEX_FIELD, CENTRE_X, FIELD_Y, 0.1)
    local field = CreateTextField()
    rec.screen:AttachElement(field)
    field:SetName("NameField")
    field:SetXY(CENTRE_X, FIELD_Y)
    field:SetRect(CENTRE_X - 200, FIELD_Y - 24, 400, 48)
    field:SetZ(0.5)
    field:SetAttribute("Font name", MAIN_FONT)
    field:SetMaxLength(PLAYER_NAME_MAX_LENGTH)
    field:SetEditable(true)
    field:SetAction("NameField", function() ProfilesAdd() end)
    rec.field = field
    -- Under the board, on the shade: what a name may hold, or that the field is full.
    rec.limitText = Shell.TextWith("PROFILES_NAME_LIMIT", { COUNT = PLAYER_NAME_MAX_LENGTH })
    rec.fieldLine = Shell.Label(rec, MAIN_FONT, GetString("PROFILES_NAME_CHARACTERS"), CENTRE_X, FIELD_LINE_Y, 0.8,
                                COLOR_FIELD_RULE)
    rec.fieldFull = false

    -- The players, one dimmed field row each; the selected row is the lit one.
    local top = LIST_Y - LIST_H / 2
    for row = 0, LIST_ROWS - 1 do
        local slot = Shell.Picture(rec, TEX_FIELD, CENTRE_X, top + (row + 0.5) * LIST_ROW, 0.1)
        slot:SetColor("0xFF9A8C9E")
        slot:SetScaleXY(1, LIST_SCALE)
    end
    local list = CreateListBoxEntityEx("PlayersList", rec.screen)
    rec.screen:AttachElement(list)
    list:SetName("PlayersList")
    list:SetXY(CENTRE_X, LIST_Y)
    list:SetZ(0.5)
    list:SetRectSize(LIST_W, LIST_H)
    list:SetScale(LIST_SCALE)
    list:SetFont(MAIN_FONT)
    list:SetLineHeight(LIST_ROW / LIST_SCALE)
    list:SetTextOffsetY(LIST_TEXT_Y)
    list:SetColor(COLOR_LIST_TEXT)
    local bar = GetAnimation("ListSelection")
    if bar ~= nil then list:SetSelectSprite(bar) end
    list:SetDisplaySelectionUnderText(true)
    list:SetSelectFont(COMICS_FONT)
    rec.list = list

    Shell.Button(rec, "Add", "PROFILES_ADD", BUTTON_LEFT_X, BUTTON_ROW1_Y, BUTTON_SCALE, ProfilesAdd)
    Shell.Button(rec, "Select", "PROFILES_SELECT", BUTTON_RIGHT_X, BUTTON_ROW1_Y, BUTTON_SCALE, ProfilesSelect)
    Shell.Button(rec, "Delete", "PROFILES_DELETE", BUTTON_LEFT_X, BUTTON_ROW2_Y, BUTTON_SCALE, ProfilesDelete)
    Shell.Key(rec, Shell.Button(rec, "Back", "PROFILES_BACK", BUTTON_RIGHT_X, BUTTON_ROW2_Y, BUTTON_SCALE, ProfilesBack),
              KEY_ESCAPE)

    Profiles = rec
    Shell.top = rec
    RefreshProfiles()
    TimerDoString("ProfilesWatchField()", 0, rec.screen:GetTimer())
    Shell.FadeIn(rec, 5)
    Shell.ResetCursor()
    Shell.PlayMenuMusic()
    TellPlayersLoadResult()
end
