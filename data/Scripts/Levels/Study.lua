-- The study of Wexmoor manor at dusk. Things to find, the last of them in a chest whose
-- key is somewhere in the room. The level screen makes the level object with Study(screen)
-- and the play field reports the mouse, clicks and tools to it.
--
-- Play-field objects: the finds of StudyLayout.finds (the locket only once the chest is
-- open), the tool "key", the target "chest" and the decoration "candle". Every find: the
-- find sound, sparks and stars, the object flies to its panel entry and fades (a key-frame
-- effector), the entry is struck out and "Left: N" drops. All of them: the complete sound, a
-- composition (banner, stars, "Level complete"), and when it has played, the global
-- OnLevelComplete("Study", number of finds).
--
-- Every find, the key taken and the chest opened go into the current player's game state as
-- they happen (data/Scripts/Progress.lua), and the level is built as the player left it; a
-- round that made every find starts afresh. The panel's Menu button, or Escape, leaves for
-- the menu through the global OnLevelLeave("Study").

local LEVEL = "Study"
local PICTURES = "data/Texture/Level/Study/"
local LEVEL_PICTURES = "data/Texture/Level/"
local PARTICLES = "data/Particles/"

local SOUNDS = {
    find = "data/Sound/find.wav",
    miss = "data/Sound/miss.wav",
    pickup = "data/Sound/pickup.wav",
    unlock = "data/Sound/unlock.wav",
    complete = "data/Sound/complete.ogg",
}
local MUSIC = { name = "level", file = "data/Music/level.ogg" }
local AMBIENT = { name = "room", file = "data/Ambient/room.ogg" }

local ROOM_BOTTOM = 600
-- The inventory's slot, where the key goes when it is picked up.
local SLOT_X, SLOT_Y = 935, 684

-- Depths: the room, then what lies in it, the panel (50) and inventory (60) screens, then
-- whatever flies over them.
local Z_BACKGROUND = 1
local Z_CANDLE = 8
local Z_CHEST = 10
local Z_LOCKET = 11
local Z_KEY = 12
local Z_FIND = 13
local Z_DUST = 40
local Z_FLYING = 200
local Z_BURST = 210
local Z_MESSAGE = 250
local Z_COMPOSITION = 300
local Z_COMPOSITION_TEXT = 310

-- The things to find take a little of the room's dusk light, so they sit in it rather than
-- on it; the cursor and the hint still give them away.
local DUSK_TINT = "0xFFE2D2D8"

-- A message keeps this far from the screen's edges and rises this far while it shows.
local MESSAGE_MARGIN = 12
local MESSAGE_RISE = 26

local FLIGHT_TIME = 0.95
local KEY_FLIGHT_TIME = 0.6
local FIRST_HINT_AFTER = 30
local HINT_AGAIN_AFTER = 14

if StudyLayout == nil then dofile("data/Scripts/Levels/StudyLayout.lua") end
if Tasks == nil then dofile("data/Scripts/Tasks.lua") end
if Progress == nil then dofile("data/Scripts/Progress.lua") end

-- The finds ({ name, key, x, y, w, h }, in the panel's order) and every object's place.
local FINDS = StudyLayout.finds
local PLACES = { key = StudyLayout.key, chest = StudyLayout.chest, candle = StudyLayout.candle }
for _, find in ipairs(FINDS) do PLACES[find.name] = find end

-- Where the window's dusk light falls, for the dust motes, unless the layout says.
local DEFAULT_LIGHT = { x = 90, y = 70, w = 300, h = 360 }

Study = {}
Study.__index = Study

local function SetCursor(name)
    if APP ~= nil then APP:SetCustomCursor(name) end
end

local function IsFind(name)
    for _, find in ipairs(FINDS) do
        if find.name == name then return true end
    end
    return false
end

-- The Lua class the level screen makes: Study(screen).
setmetatable(Study, {
    __call = function(class, screen)
        local self = setmetatable({}, class)
        self:Build(screen)
        return self
    end
})

function Study:Build(screen)
    self.screen = screen
    self.field = play_field
    -- Delayed calls on the play field's update (so they wait while the level is paused).
    self.tasks = Tasks.New()
    -- What earlier visits to the level did; a round that made every find is over.
    local before = {}
    for _, name in ipairs(Progress.Finds(LEVEL)) do
        if IsFind(name) then before[name] = true end
    end
    local madeBefore = 0
    for _ in pairs(before) do madeBefore = madeBefore + 1 end
    if madeBefore >= #FINDS then
        Progress.Restart(LEVEL)
        before = {}
        madeBefore = 0
    end
    self.found = before
    self.left = #FINDS - madeBefore
    self.keyTaken = Progress.HasStep(LEVEL, "key")
    self.chestOpen = Progress.HasStep(LEVEL, "chest")
    self.completed = false
    self.reported = false
    self.idle = 0
    self.hintAt = FIRST_HINT_AFTER
    self.inventory = screen:GetInventory():GetAssociatedLuaObject()
    self.panel = screen:GetPanel():GetAssociatedLuaObject()

    for name, file in pairs(SOUNDS) do LoadSound(name, file) end
    LoadMusic(MUSIC.name, MUSIC.file)
    LoadAmbientSound(AMBIENT.name, AMBIENT.file)

    local background = screen:CreateAnimation(PICTURES .. "background.jpg")
    background:SetXY(512, ROOM_BOTTOM / 2)
    background:SetZ(Z_BACKGROUND)

    local candle = self:Place("candle", CreateAnimation(PICTURES .. "candle.png", 0, 0, 48, 96, 4, 7), Z_CANDLE)
    candle:GetAnimation():SetMode(OAKANIM_PINGPONG + OAKANIM_LOOP)
    candle:GetAnimation():Play()
    -- Smoke from the flame at the top of the picture.
    local smoke = candle:AddParticleSystem(PARTICLES .. "smoke.psi", "StudySmoke", false)
    smoke:SetXY(0, -candle:GetAnimation():GetHeight() / 2 + 6)
    -- Only to look at: clicks pass through it.
    self.field:IgnoreOnTestPoint("candle")

    local chest = self:Place("chest", CreateAnimationByTextureName(PICTURES .. "chest_closed.png"), Z_CHEST)
    if self.chestOpen then self:ShowChestOpen(chest) end
    if not self.found.locket then
        local locket = self:Place("locket", CreateAnimationByTextureName(PICTURES .. "locket.png"), Z_LOCKET)
        locket:GetAnimation():SetColor(DUSK_TINT)
        -- It lies in the closed chest: nothing to see or click until the chest opens.
        locket:SetVisible(self.chestOpen)
    end
    if not self.keyTaken then
        local key = self:Place("key", CreateAnimationByTextureName(PICTURES .. "key.png"), Z_KEY)
        key:GetAnimation():SetColor(DUSK_TINT)
    elseif not self.chestOpen then
        self.inventory:AddItem("key", PICTURES .. "key_inv.png")
    end
    for i, find in ipairs(FINDS) do
        if find.name ~= "locket" and not self.found[find.name] then
            local object = self:Place(find.name, CreateAnimationByTextureName(PICTURES .. find.name .. ".png"),
                                      Z_FIND + i * 0.1)
            object:GetAnimation():SetColor(DUSK_TINT)
        end
    end

    local light = StudyLayout.window or DEFAULT_LIGHT
    self.light = light
    self.dust = CreateParticleSystemEntity(PARTICLES .. "dust.psi", "StudyDot")
    self.dust:AttachTo(screen)
    self.dust:SetZ(Z_DUST)
    self.dust:SetXY(light.x + light.w / 2, light.y + light.h / 2)

    self.panel:SetItems(FINDS)
    for _, find in ipairs(FINDS) do
        if self.found[find.name] then self.panel:MarkFound(find.name, 0, true) end
    end
    self.panel:SetMenuAction(function() self:Leave() end)
end

-- A play-field object at its place in the layout (the layout gives the top-left corner and
-- the size; objects are placed by their centres).
function Study:Place(name, animation, z)
    local place = PLACES[name]
    local w, h = animation:GetWidth(), animation:GetHeight()
    animation:SetHotSpot(w / 2, h / 2)
    local x, y = 512, 300
    if place ~= nil then
        x = place.x + (place.w or w) / 2
        y = place.y + (place.h or h) / 2
    end
    return self.field:CreateObject(name, animation, x, y, z, 0, 1, 1)
end

-- ---------------------------------------------------------------------------------------
-- Feedback.

-- A particle entity that plays once where it is put and goes after a while.
function Study:Burst(file, sprite, x, y, life)
    local burst = CreateParticleSystemEntity(PARTICLES .. file, sprite)
    burst:AttachTo(self.screen)
    burst:SetXY(x, y)
    burst:SetZ(Z_BURST)
    self.tasks:After(life or 1.6, function() burst:Destroy() end)
    return burst
end

function Study:Sparkle(x, y)
    self:Burst("sparks.psi", "StudySpark", x, y, 1.4)
    self:Burst("stars.psi", "StudyStar", x, y, 1.6)
end

-- The object rises a little, then flies to (tx, ty) shrinking and fades out on arrival.
function Study:Fly(object, tx, ty, time, endScale)
    local x, y = object:GetX(), object:GetY()
    object:SetZ(Z_FLYING)
    local fly = CreateAnimationEffector()
    fly:AttachTo(object)
    fly:SetKey(CHANNEL_X, 0.0, x)
    fly:SetKey(CHANNEL_X, 0.2 * time, x)
    fly:SetKey(CHANNEL_X, time, tx)
    fly:SetKey(CHANNEL_Y, 0.0, y)
    fly:SetKey(CHANNEL_Y, 0.2 * time, y - 24)
    fly:SetKey(CHANNEL_Y, time, ty)
    fly:SetKey(CHANNEL_SCALE, 0.0, 1.0)
    fly:SetKey(CHANNEL_SCALE, 0.2 * time, 1.25)
    fly:SetKey(CHANNEL_SCALE, time, endScale)
    fly:SetKey(CHANNEL_OPACITY, 0.0, 1.0)
    fly:SetKey(CHANNEL_OPACITY, 0.75 * time, 1.0)
    fly:SetKey(CHANNEL_OPACITY, time + 0.15, 0.0)
    fly:SetDestroysOnEnd(true)
    fly:Play()
end

-- A text of the string table on the level screen, in one colour whether lit or not.
function Study:Text(font, key, colour, x, y, z)
    local text = CreateTextEntity(font, key)
    text:SetColor(colour)
    text:SetHighlightColor(colour)
    self.screen:AttachElement(text)
    text:SetXY(x, y)
    text:SetZ(z)
    return text
end

-- Where a message of the size shows for a place: centred on it, moved in from any edge of
-- the screen it would cross, from where it appears to where it has risen.
local function MessagePlace(x, y, w, h)
    local function Within(v, low, high, size)
        if low > high then return size / 2 end
        return math.max(low, math.min(high, v))
    end
    return Within(x, MESSAGE_MARGIN + w / 2, SCR_W - MESSAGE_MARGIN - w / 2, SCR_W),
           Within(y, MESSAGE_MARGIN + MESSAGE_RISE + h / 2, SCR_H - MESSAGE_MARGIN - h / 2, SCR_H)
end

-- A short text that rises and fades over a place of the room.
function Study:Say(key, x, y)
    if self.message ~= nil then self.message:Destroy() end
    local text = self:Text(MAIN_FONT, key, "0xFFFFF0D0", x, y, Z_MESSAGE)
    x, y = MessagePlace(x, y, text:GetWidth(), text:GetHeight())
    text:SetXY(x, y)
    local fade = CreateAnimationEffector()
    fade:AttachTo(text)
    fade:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
    fade:SetKey(CHANNEL_OPACITY, 0.25, 1.0)
    fade:SetKey(CHANNEL_OPACITY, 1.7, 1.0)
    fade:SetKey(CHANNEL_OPACITY, 2.2, 0.0)
    fade:SetKey(CHANNEL_Y, 0.0, y)
    fade:SetKey(CHANNEL_Y, 2.2, y - MESSAGE_RISE)
    fade:SetDestroysOnEnd(true)
    fade:Play()
    self.message = text
    self.tasks:After(2.3, function()
        -- A newer message has ended this one already.
        if self.message ~= text then return end
        self.message = nil
        text:Destroy()
    end)
end

function Study:Miss()
    PlaySound("miss")
end

-- ---------------------------------------------------------------------------------------
-- What the player does.

function Study:IsFindable(name)
    return IsFind(name) and not self.found[name] and (name ~= "locket" or self.chestOpen)
end

function Study:Find(object)
    local name = object:GetName()
    if not self:IsFindable(name) then return end
    self.found[name] = true
    self.left = self.left - 1
    Progress.Found(LEVEL, name)
    if self.left == 0 then Progress.Complete(LEVEL) end
    self.idle = 0
    self.hintAt = FIRST_HINT_AFTER
    PlaySound("find")
    self.field:IgnoreOnTestPoint(name)
    self:Sparkle(object:GetX(), object:GetY())
    local tx, ty = self.panel:GetSlotPosition(name)
    self:Fly(object, tx, ty, FLIGHT_TIME, 0.55)
    self.panel:MarkFound(name, FLIGHT_TIME)
    local last = self.left == 0
    self.tasks:After(FLIGHT_TIME + 0.2, function()
        self.field:DeleteObject(name)
        if last then self:Complete() end
    end)
end

-- The key goes to the inventory, where it becomes a tool.
function Study:OnDefaultToolFound(object)
    if object == nil or self.keyTaken then return end
    self.keyTaken = true
    Progress.Step(LEVEL, "key")
    self.idle = 0
    self.hintAt = FIRST_HINT_AFTER
    local name = object:GetName()
    PlaySound("pickup")
    self.field:IgnoreOnTestPoint(name)
    self:Fly(object, SLOT_X, SLOT_Y, KEY_FLIGHT_TIME, 1.0)
    self.tasks:After(KEY_FLIGHT_TIME + 0.1, function()
        self.field:DeleteObject(name)
        self.inventory:AddItem(name, PICTURES .. "key_inv.png")
    end)
end

-- The chest's open picture, in the same place.
function Study:ShowChestOpen(chest)
    local open = CreateAnimationByTextureName(PICTURES .. "chest_open.png")
    chest:SetAnimation(open)
    DeleteAnimation(open)
    chest:GetAnimation():SetHotSpot(chest:GetAnimation():GetWidth() / 2, chest:GetAnimation():GetHeight() / 2)
end

function Study:OpenChest(chest)
    if self.chestOpen then return end
    self.chestOpen = true
    Progress.Step(LEVEL, "chest")
    self.idle = 0
    self.hintAt = FIRST_HINT_AFTER
    PlaySound("unlock")
    self.inventory:RemoveItem("key")
    self:ShowChestOpen(chest)
    self:Burst("stars.psi", "StudyStar", chest:GetX(), chest:GetY(), 1.6)
    local locket = self.field:GetObject("locket")
    if locket ~= nil then
        locket:SetOpacity(0)
        locket:SetVisible(true)
        local appear = CreateAnimationEffector()
        appear:AttachTo(locket)
        appear:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
        appear:SetKey(CHANNEL_OPACITY, 0.7, 1.0)
        appear:SetDestroysOnEnd(true)
        appear:Play()
    end
    SetCursor("CursorDefault")
end

function Study:OnObjectMouseDown(object, button)
    if button ~= KEY_LBUTTON or self.completed then return end
    local name = object:GetName()
    if self:IsFindable(name) then
        self:Find(object)
    elseif name == "key" then
        self.field:OnToolFound("key", object)
    elseif name == "chest" then
        if not self.chestOpen then
            self:Miss()
            self:Say("STUDY_CHEST_LOCKED", object:GetX(), object:GetY() - 95)
        end
    else
        self:Miss()
    end
end

-- With a tool: (tool, object). A press over nothing: ("") alone.
function Study:OnDefaultToolApply(tool, object)
    if self.completed then return end
    local overSubScreen = self.inventory.screen:GetObjectUnderMouse() ~= nil
    if object == nil then
        if overSubScreen then return end
        if self.inventory:GetHeld() ~= nil then
            self.inventory:PutBack()
            return
        end
        local mouse = GetMousePos()
        if mouse.y < ROOM_BOTTOM then self:Miss() end
        return
    end
    local name = object:GetName()
    if tool == "key" and name == "chest" and not self.chestOpen then
        self:OpenChest(object)
    elseif self:IsFindable(name) then
        -- A find needs no tool: the tool goes back and the find counts.
        self.inventory:PutBack()
        self:Find(object)
    else
        self:Miss()
    end
end

function Study:OnDefaultObjectMouseEnter(object)
    local name = object:GetName()
    if self:IsFindable(name) then
        SetCursor("CursorGlass")
    elseif name == "key" or (name == "chest" and not self.chestOpen) then
        SetCursor("CursorActive")
    else
        SetCursor("CursorDefault")
    end
end

function Study:OnDefaultObjectMouseLeave(object)
    SetCursor("CursorDefault")
end

function Study:OnDefaultObjectMouseUp(object) end
function Study:OnUpdateCursorOverObject(object) end
function Study:OnDefaultMouseMove(px, py, x, y) end
function Study:OnDefaultButtonPress(name) end

-- ---------------------------------------------------------------------------------------
-- Every frame.

function Study:OnDefaultUpdate(dt)
    self.tasks:Run(dt)
    if self.dust ~= nil then
        -- The motes rise from anywhere in the light, not from one point.
        local light = self.light
        self.dust:SetXY(light.x + math.random() * light.w, light.y + math.random() * light.h)
    end
    if self.completed then return end
    self.idle = self.idle + dt
    if self.idle >= self.hintAt then
        self.hintAt = self.idle + HINT_AGAIN_AFTER
        self:Hint()
    end
end

-- When the player has found nothing for a while, something still to be found glints.
function Study:Hint()
    local target = nil
    for _, find in ipairs(FINDS) do
        if self:IsFindable(find.name) and self.field:HasObject(find.name) then
            target = self.field:GetObject(find.name)
            break
        end
    end
    if target == nil and not self.keyTaken then target = self.field:GetObject("key") end
    if target == nil and self.keyTaken and not self.chestOpen then target = self.field:GetObject("chest") end
    if target == nil then return end
    self.hinted = target:GetName()
    self:Burst("glint.psi", "StudyStar", target:GetX(), target:GetY(), 1.5)
end

-- ---------------------------------------------------------------------------------------
-- The end.

-- A picture of the composition, named, turning and scaling about its own centre.
local function NewElement(sequence, picture, name)
    local element = CreateCompositionElement(picture)
    element:SetName(name)
    element:AttachTo(sequence)
    element:SetHotSpot(element:GetTexture():GetWidth() / 2, element:GetTexture():GetHeight() / 2)
    return element
end

function Study:Complete()
    if self.completed then return end
    self.completed = true
    self.inventory:PutBack()
    SetCursor("CursorDefault")
    if GetCurrentMusicTrackName() == MUSIC.name then StopMusic(MUSIC.name, true) end
    PlaySound("complete")

    local sequence = CreateCompositionSequence()
    sequence:AttachTo(self.screen)
    sequence:SetXY(512, ROOM_BOTTOM / 2)
    sequence:SetZ(Z_COMPOSITION)
    sequence:SetDuration(3.6)

    -- The room darkens behind the banner: its own picture drawn in half-clear black.
    local shade = NewElement(sequence, PICTURES .. "background.jpg", "shade")
    shade:SetBlendColor(0x90000000)
    sequence:AddElement(shade)
    local dim = shade:GetEffector()
    dim:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
    dim:SetKey(CHANNEL_OPACITY, 0.4, 1.0)
    dim:SetKey(CHANNEL_OPACITY, 3.0, 1.0)
    dim:SetKey(CHANNEL_OPACITY, 3.6, 0.0)

    local banner = NewElement(sequence, LEVEL_PICTURES .. "banner.png", "banner")
    sequence:AddElement(banner)
    local fx = banner:GetEffector()
    fx:SetKey(CHANNEL_SCALE, 0.0, 0.3)
    fx:SetKey(CHANNEL_SCALE, 0.35, 1.08)
    fx:SetKey(CHANNEL_SCALE, 0.5, 1.0)
    fx:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
    fx:SetKey(CHANNEL_OPACITY, 0.3, 1.0)
    fx:SetKey(CHANNEL_OPACITY, 3.1, 1.0)
    fx:SetKey(CHANNEL_OPACITY, 3.6, 0.0)

    local stars = { { -300, -50 }, { 300, -50 }, { -210, 95 }, { 210, 95 }, { 0, -118 } }
    for i, place in ipairs(stars) do
        local star = NewElement(sequence, LEVEL_PICTURES .. "star.png", "star" .. i)
        star:SetXY(place[1], place[2])
        sequence:AddElement(star)
        local at = 0.3 + i * 0.12
        local e = star:GetEffector()
        e:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
        e:SetKey(CHANNEL_OPACITY, at, 0.0)
        e:SetKey(CHANNEL_OPACITY, at + 0.15, 1.0)
        e:SetKey(CHANNEL_OPACITY, 3.1, 1.0)
        e:SetKey(CHANNEL_OPACITY, 3.6, 0.0)
        e:SetKey(CHANNEL_SCALE, 0.0, 0.0)
        e:SetKey(CHANNEL_SCALE, at, 0.0)
        e:SetKey(CHANNEL_SCALE, at + 0.2, 1.35)
        e:SetKey(CHANNEL_SCALE, at + 0.35, 1.0)
        e:SetKey(CHANNEL_ANGLE, 0.0, 0.0)
        e:SetKey(CHANNEL_ANGLE, 3.6, (i % 2 == 0) and -3.0 or 3.0)
    end
    sequence:SetEndAction("OnCompositionEnd", self)
    sequence:Play()
    self.composition = sequence

    local text = self:Text(MENU_FONT, "STUDY_COMPLETE", "0xFFFFF4D6", 512, ROOM_BOTTOM / 2, Z_COMPOSITION_TEXT)
    local show = CreateAnimationEffector()
    show:AttachTo(text)
    show:SetKey(CHANNEL_OPACITY, 0.0, 0.0)
    show:SetKey(CHANNEL_OPACITY, 0.35, 0.0)
    show:SetKey(CHANNEL_OPACITY, 0.7, 1.0)
    show:SetKey(CHANNEL_OPACITY, 3.1, 1.0)
    show:SetKey(CHANNEL_OPACITY, 3.6, 0.0)
    show:SetKey(CHANNEL_SCALE, 0.0, 0.8)
    show:SetKey(CHANNEL_SCALE, 0.35, 0.8)
    show:SetKey(CHANNEL_SCALE, 0.7, 1.0)
    show:SetDestroysOnEnd(true)
    show:Play()
    self.completeText = text

    for _, side in ipairs({ -1, 1 }) do
        self:Burst("stars.psi", "StudyStar", 512 + side * 240, ROOM_BOTTOM / 2, 1.8):SetZ(Z_COMPOSITION_TEXT + 1)
    end
end

-- The composition's end action: the level is done.
function Study:OnCompositionEnd()
    if self.reported then return end
    self.reported = true
    self.composition = nil
    if self.completeText ~= nil then
        self.completeText:Destroy()
        self.completeText = nil
    end
    OnLevelComplete(LEVEL, #FINDS)
end

-- ---------------------------------------------------------------------------------------
-- Loading and leaving.

-- The panel's Menu button and Escape: back to the menu, the progress kept. Once every find
-- is made the level ends by itself, with the credits.
function Study:Leave()
    if self.completed or self.left == 0 or self.leaving then return end
    self.leaving = true
    self.inventory:PutBack()
    OnLevelLeave(LEVEL)
end

function Study:OnDefaultLoaded()
    PlayMusic(MUSIC.name, true)
    PlayAmbientSound(AMBIENT.name, true)
    SetCursor("CursorDefault")
end

function Study:OnDefaultDestroy()
    self.tasks:Clear()
    if GetCurrentAmbientSoundTrackName() == AMBIENT.name then StopAmbientSound(AMBIENT.name, true) end
    if GetCurrentMusicTrackName() == MUSIC.name then StopMusic(MUSIC.name, true) end
end
