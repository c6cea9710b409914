-- The panel under a level's room (y 600..768): the wooden board, the list of what is still
-- to be found, the count "Left: N" and the Menu button (Escape too), the way back to the
-- menu. The level fills the list with SetItems, strikes an entry out with MarkFound and
-- says what Menu does with SetMenuAction; the inventory has the slot at the right end of
-- the board.

local PANEL_TOP = 600
local PANEL_HEIGHT = 168
local LIST_LEFT = 24
local LIST_RIGHT = 846
local ENTRY_Y = 708
local COUNT_Y = 636
-- The Menu button in the list's top left corner, level with the count.
local MENU_X = LIST_LEFT + 84
local MENU_Y = 648
local MENU_CAPTION_SCALE = 0.55

local ENTRY_COLOUR = "0xFFF4E4C1"
local FOUND_COLOUR = "0xFF8C7458"
local COUNT_COLOUR = "0xFFE8C879"
local STRIKE_COLOUR = 0xFFC9A66B
local MENU_TITLE_COLOUR = "FFF4E6C4"
local MENU_TITLE_OVER_COLOUR = "FFFFFFFF"

if Tasks == nil then dofile("data/Scripts/Tasks.lua") end

CPanel = {}
CPanel.__index = CPanel

local function NewText(font, key, colour)
    local text = CreateTextEntity(font, key)
    text:SetColor(colour)
    text:SetHighlightColor(colour)
    return text
end

-- The Lua class the panel screen makes: CPanel(screen).
setmetatable(CPanel, {
    __call = function(class, screen)
        local self = setmetatable({}, class)
        self.screen = screen
        self.entries = {}
        self.order = {}
        -- Delayed calls on the panel's own update.
        self.tasks = Tasks.New()
        -- In front of the room and the play field's objects, behind anything flying.
        screen:SetZ(50)
        local board = screen:CreateAnimation("data/Texture/Level/panel.png")
        board:SetXY(512, PANEL_TOP + PANEL_HEIGHT / 2)
        self.board = board
        self.count = NewText(MAIN_FONT, "STUDY_LEFT", COUNT_COLOUR)
        screen:AttachElement(self.count)
        self.count:SetXY((LIST_LEFT + LIST_RIGHT) / 2, COUNT_Y)
        self.count:SetZ(2)
        self:MakeMenuButton()
        return self
    end
})

local function SetCursor(name)
    if APP ~= nil then APP:SetCustomCursor(name) end
end

function CPanel:MakeMenuButton()
    local button = CreateButton("PanelButtonUp", "PanelButtonOver", "PanelButtonDown", "Menu", self.screen)
    self.screen:AttachElement(button)
    button:SetXY(MENU_X, MENU_Y)
    button:SetZ(4)
    local caption = button:GetCaption()
    caption:SetFont(MENU_FONT)
    caption:SetScale(MENU_CAPTION_SCALE)
    caption:SetColor(MENU_TITLE_COLOUR)
    caption:SetHighlightColor(MENU_TITLE_OVER_COLOUR)
    button:SetTitle(GetString("PANEL_MENU"))
    button:SetActionSound(SOUND_CLICK)
    button:SetKeyEquivalent(KEY_ESCAPE)
    button:SetAction("Menu", function()
        if self.menuAction ~= nil then self.menuAction() end
    end)
    self.menuButton = button
end

-- What the Menu button (and Escape) does: the level's way out.
function CPanel:SetMenuAction(action)
    self.menuAction = action
end

-- items: a list of { name = play-field object name, key = string-table key of its label }.
function CPanel:SetItems(items)
    for _, entry in pairs(self.entries) do
        entry.text:Destroy()
        if entry.strike then entry.strike:Destroy() end
    end
    self.entries = {}
    self.order = {}
    local n = #items
    local width = (LIST_RIGHT - LIST_LEFT) / math.max(n, 1)
    for i, item in ipairs(items) do
        local text = NewText(MAIN_FONT, item.key, ENTRY_COLOUR)
        self.screen:AttachElement(text)
        local x = LIST_LEFT + width * (i - 0.5)
        text:SetXY(x, ENTRY_Y)
        text:SetZ(2)
        local entry = { name = item.name, text = text, x = x, y = ENTRY_Y, found = false }
        self.entries[item.name] = entry
        table.insert(self.order, entry)
    end
    self:UpdateCount()
end

-- Where an entry sits on the screen: the place a found object flies to.
function CPanel:GetSlotPosition(name)
    local entry = self.entries[name]
    if entry == nil then return 512, ENTRY_Y end
    return entry.x, entry.y
end

function CPanel:HasEntry(name)
    local entry = self.entries[name]
    return entry ~= nil and not entry.found
end

function CPanel:GetLeft()
    local left = 0
    for _, entry in ipairs(self.order) do
        if not entry.found then left = left + 1 end
    end
    return left
end

function CPanel:GetEntryText(name)
    local entry = self.entries[name]
    return entry and entry.text or nil
end

function CPanel:UpdateCount()
    self.count:SetText(GetString("STUDY_LEFT") .. " " .. tostring(self:GetLeft()))
end

-- The count drops at once; after the delay (the time the object takes to arrive) the entry
-- dims and a line strikes it out. At once: struck out already, as for a find of an earlier
-- visit to the level.
function CPanel:MarkFound(name, delay, atOnce)
    local entry = self.entries[name]
    if entry == nil or entry.found then return false end
    entry.found = true
    self:UpdateCount()
    if atOnce then
        self:StrikeOut(entry, true)
    else
        self.tasks:After(delay or 0, function() self:StrikeOut(entry) end)
    end
    return true
end

function CPanel:StrikeOut(entry, atOnce)
    entry.text:SetColor(FOUND_COLOUR)
    entry.text:SetHighlightColor(FOUND_COLOUR)
    local width = entry.text:GetWidth() + 12
    local strike = CreateSpriteEntity()
    strike:SetSprite("")
    strike:SetColor(STRIKE_COLOUR)
    self.screen:AttachElement(strike)
    strike:SetXY(entry.x - width / 2, entry.y - 1)
    strike:SetZ(3)
    strike:SetScaleY(2)
    entry.strike = strike
    if atOnce then
        strike:SetScaleX(width)
        return
    end
    strike:SetScaleX(0)
    local grow = CreateAnimationEffector()
    grow:AttachTo(strike)
    grow:SetKey(CHANNEL_SCALE_X, 0.0, 0.0)
    grow:SetKey(CHANNEL_SCALE_X, 0.3, width)
    grow:SetDestroysOnEnd(true)
    grow:Play()
end

function CPanel:OnDefaultUpdate(dt)
    self.tasks:Run(dt)
end

function CPanel:OnDefaultObjectMouseEnter(object) end
function CPanel:OnDefaultObjectMouseLeave(object) end
function CPanel:OnObjectMouseDown(object) end
function CPanel:OnDefaultObjectMouseUp(object) end
function CPanel:OnDefaultGainFocus() end
function CPanel:OnDefaultLostFocus() end
function CPanel:OnDefaultButtonPress(name) end
function CPanel:OnDefaultButtonDepress(name) end
function CPanel:OnDefaultButtonMouseEnter(name) SetCursor("CursorActive") end
function CPanel:OnDefaultButtonMouseLeave(name) SetCursor("CursorDefault") end
function CPanel:OnListboxClicked(name, item) end
function CPanel:OnDefaultBeforeDestroy()
    self.tasks:Clear()
end
