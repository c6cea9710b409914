-- Small delayed calls, counted on their owner's own update: a level's play field or a
-- screen runs its list every frame, so the calls wait while it is paused. The scripts that
-- keep one load this file themselves when it is not loaded yet.

Tasks = {}
Tasks.__index = Tasks

function Tasks.New()
    return setmetatable({ list = {} }, Tasks)
end

-- The action runs on the first update by which `delay` seconds have passed.
function Tasks:After(delay, action)
    table.insert(self.list, { left = delay, action = action })
end

-- Runs what is due, in the order it was asked for; calls asked for meanwhile wait for the
-- next update.
function Tasks:Run(dt)
    if #self.list == 0 then return end
    local due = {}
    local waiting = {}
    for _, task in ipairs(self.list) do
        task.left = task.left - dt
        if task.left <= 0 then table.insert(due, task) else table.insert(waiting, task) end
    end
    self.list = waiting
    for _, task in ipairs(due) do task.action() end
end

-- Drops every call still waiting.
function Tasks:Clear()
    self.list = {}
end
