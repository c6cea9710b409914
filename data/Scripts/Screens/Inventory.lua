-- The inventory: the slot at the right end of the panel board (x 860..1010, y 600..768)
-- that holds the tools a level hands it. A click on a tool takes it up: the play field's
-- tool is set and the tool's picture follows the mouse; a second click, or a click on empty
-- room, puts it back.

local SLOT_X = 935
local SLOT_Y = 684
local HELD_OFFSET_X = 22
local HELD_OFFSET_Y = 26
local HELD_Z = 400

CInventory = {}
CInventory.__index = CInventory

local function SetCursor(name)
    if APP ~= nil then APP:SetCustomCursor(name) end
end

-- The Lua class the inventory screen makes: CInventory(screen).
setmetatable(CInventory, {
    __call = function(class, screen)
        local self = setmetatable({}, class)
        self.screen = screen
        self.items = {}
        self.held = nil
        self.follower = nil
        screen:SetZ(60)
        return self
    end
})

-- A tool enters the slot with a little pop. picture: the texture of its inventory icon.
function CInventory:AddItem(name, picture)
    if self.items[name] ~= nil then return self.items[name].object end
    local object = self.screen:CreateObject(name, CreateAnimationByTextureName(picture), SLOT_X, SLOT_Y, 5, 0, 1, 1)
    if object == nil then return nil end
    local pop = CreateAnimationEffector()
    pop:AttachTo(object)
    pop:SetKey(CHANNEL_SCALE, 0.0, 0.2)
    pop:SetKey(CHANNEL_SCALE, 0.18, 1.18)
    pop:SetKey(CHANNEL_SCALE, 0.3, 1.0)
    pop:SetDestroysOnEnd(true)
    pop:Play()
    self.items[name] = { object = object, picture = picture }
    return object
end

function CInventory:HasItem(name)
    return self.items[name] ~= nil
end

function CInventory:GetItem(name)
    local item = self.items[name]
    return item and item.object or nil
end

function CInventory:RemoveItem(name)
    if self.items[name] == nil then return end
    if self.held == name then self:PutBack() end
    local item = self.items[name]
    if item.follower ~= nil then
        item.follower:Destroy()
        if self.follower == item.follower then self.follower = nil end
    end
    self.items[name] = nil
    self.screen:DeleteObject(name)
end

-- The tool in hand, or nil.
function CInventory:GetHeld()
    return self.held
end

function CInventory:TakeUp(name)
    local item = self.items[name]
    if item == nil then return end
    if self.held ~= nil then self:PutBack() end
    self.held = name
    play_field:SetTool(name)
    item.object:SetOpacity(0.35)
    -- One picture per tool, made once: the screen keeps what it makes until it goes.
    if item.follower == nil then item.follower = self.screen:CreateAnimation(item.picture) end
    if self.follower ~= nil and self.follower ~= item.follower then self.follower:SetVisible(false) end
    self.follower = item.follower
    self.follower:SetZ(HELD_Z)
    self.follower:SetScaleXY(0.8, 0.8)
    self.follower:SetVisible(true)
    self:FollowMouse()
end

function CInventory:PutBack()
    if self.held == nil then return end
    local item = self.items[self.held]
    if item ~= nil then item.object:SetOpacity(1.0) end
    self.held = nil
    if play_field ~= nil then play_field:SetTool("") end
    if self.follower ~= nil then self.follower:SetVisible(false) end
end

function CInventory:FollowMouse()
    if self.follower == nil or self.held == nil then return end
    local mouse = GetMousePos()
    self.follower:SetXY(mouse.x + HELD_OFFSET_X, mouse.y + HELD_OFFSET_Y)
end

function CInventory:OnDefaultUpdate(dt)
    self:FollowMouse()
end

function CInventory:OnDefaultObjectMouseEnter(object)
    SetCursor("CursorActive")
end

function CInventory:OnDefaultObjectMouseLeave(object)
    -- The play field has already looked this frame: its object keeps its own cursor.
    if play_field == nil or play_field:GetObjectUnderMouse() == nil then SetCursor("CursorDefault") end
end

function CInventory:OnObjectMouseDown(object)
    local name = object:GetName()
    if self.held == name then
        self:PutBack()
    else
        self:TakeUp(name)
    end
end

function CInventory:OnDefaultObjectMouseUp(object) end
function CInventory:OnDefaultGainFocus() end
function CInventory:OnDefaultLostFocus() end
function CInventory:OnDefaultButtonPress(name) end
function CInventory:OnDefaultButtonDepress(name) end
function CInventory:OnDefaultButtonMouseEnter(name) end
function CInventory:OnDefaultButtonMouseLeave(name) end
function CInventory:OnListboxClicked(name, item) end
function CInventory:OnDefaultBeforeDestroy()
    self.held = nil
    self.follower = nil
end
