-- A level's progress in the current player's game state, written to the player's file as
-- it happens, so that a window closed in the middle of a level loses nothing. For a level
-- named L (the default tag):
--   "<L>Finds"    the finds of the current round, one value each, in the order made
--   "<L>Found"    how many finds the current round has made
--   "<L>Steps"    what else the round has done, one value each (the study: "key", "chest")
--   "<L>Complete" "1" once the level has been completed, in any round
-- A round that has made every find is over: the level starts the next one afresh
-- (Progress.Restart), and the completion stays. Without a current player nothing is kept.
-- The scripts that use it load this file themselves when it is not loaded yet.

Progress = {}

local function State()
    if GM == nil then return nil end
    local player = GM:GetCurrPlayer()
    return player ~= nil and player.gameState or nil
end

local function Values(name)
    local state = State()
    local values = {}
    if state == nil or not state:HasState(name) then return values end
    local record = state:GetState(name)
    for i = 0, record:GetSize() - 1 do table.insert(values, record:Get(i)) end
    return values
end

local function Holds(name, value)
    local state = State()
    return state ~= nil and state:HasState(name) and state:GetState(name):HasValue(value)
end

-- Through the shell, which tells the player of a save that failed, when it is there.
local function Save()
    if Shell ~= nil and Shell.SavePlayers ~= nil then return Shell.SavePlayers() end
    return GM:SavePlayers()
end

-- Adds the value to the list unless it holds it; true when it was added.
local function Add(name, value)
    local state = State()
    if state == nil or Holds(name, value) then return false end
    state:AddState(name, value)
    return true
end

-- The finds of the current round, in the order they were made.
function Progress.Finds(level)
    return Values(level .. "Finds")
end

function Progress.HasFound(level, find)
    return Holds(level .. "Finds", find)
end

-- A find made: kept with the count of the round's finds, and saved at once.
function Progress.Found(level, find)
    if not Add(level .. "Finds", find) then return end
    State():SetState(level .. "Found", tostring(#Progress.Finds(level)))
    Save()
end

function Progress.HasStep(level, step)
    return Holds(level .. "Steps", step)
end

-- Something of the round done besides a find (a key taken, a chest opened), saved at once.
function Progress.Step(level, step)
    if Add(level .. "Steps", step) then Save() end
end

-- Whether the player has completed the level, in this round or an earlier one. The main
-- quest is the study: files written before the level kept its own completion say so only
-- through COMPLETE_QUEST.
function Progress.IsComplete(level)
    local state = State()
    if state == nil then return false end
    if state:HasState(level .. "Complete") then return true end
    return level == LEVEL_STUDY and COMPLETE_QUEST ~= nil and state:HasState(COMPLETE_QUEST)
end

function Progress.Complete(level)
    local state = State()
    if state == nil then return end
    state:SetState(level .. "Complete", "1")
    Save()
end

-- Forgets the current round (its finds, their count and its steps); the completion stays.
function Progress.Restart(level)
    local state = State()
    if state == nil then return end
    for _, name in ipairs({ "Finds", "Found", "Steps" }) do
        if state:HasState(level .. name) then state:RemoveState(level .. name) end
    end
    Save()
end

-- What the menu tells of a level of `total` finds: whether it was completed, and how many
-- finds the round under way has made (0 when none is under way: a round that made every
-- find is over), and whether a round is under way at all.
function Progress.Summary(level, total)
    local found = #Progress.Finds(level)
    local started = found > 0 or #Values(level .. "Steps") > 0
    if found >= total then
        found = 0
        started = false
    end
    return { complete = Progress.IsComplete(level), found = found, total = total, started = started }
end
