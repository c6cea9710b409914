-- The developer console's commands. The grave key (`) opens and closes the console; a
-- line's first word names the command, the rest are its arguments.

local function Words(line)
    local words = {}
    for word in string.gmatch(line, "%S+") do table.insert(words, word) end
    return words
end

local function PlayerNames()
    local names = {}
    local players = GM:GetPlayers()
    for i = 0, players:size() - 1 do table.insert(names, players:get(i).name) end
    return names
end

local function CloseShellScreens()
    if MessageBox ~= nil then CloseMessageBox() end
    CloseProfiles()
    CloseMainMenu()
    if Credits ~= nil then
        local rec = Credits
        Credits = nil
        Shell.Close(rec)
    end
end

ConsoleCommands = {
    help = {
        "help: lists the commands",
        function()
            local lines = {}
            for _, name in ipairs(ConsoleCommandNames()) do table.insert(lines, ConsoleCommands[name][1]) end
            return table.concat(lines, "\n")
        end,
    },
    menu = { "menu: shows the main menu", function() CloseShellScreens(); ShowMainMenu(); return "" end },
    profiles = { "profiles: opens the profile screen", function() ShowProfiles(); return "" end },
    credits = { "credits: shows the credits", function() ShowCredits(); return "" end },
    level = { "level: starts the study", function() StartLevel(); return "" end },
    complete = {
        "complete: ends the level as if everything was found",
        function()
            if StudyLayout == nil then dofile("data/Scripts/Levels/StudyLayout.lua") end
            OnLevelComplete(LEVEL_STUDY, #StudyLayout.finds)
            return ""
        end,
    },
    players = {
        "players: lists the players, the current one first",
        function()
            local current = GM:GetCurrPlayer()
            local text = "current: " .. (current ~= nil and current.name or "(none)")
            return text .. "\nall: " .. table.concat(PlayerNames(), ", ")
        end,
    },
    player = {
        "player NAME: makes NAME the current player, adding it when new",
        function(args)
            local name = table.concat(args, " ")
            if name == "" then return "player: which name?" end
            if GM:GetPlayer(name) == nil then GM:AddPlayer(name) end
            GM:SetCurrPlayer(name)
            Shell.SavePlayers()
            RefreshProfiles()
            UpdateMainMenuGreeting()
            return "current player: " .. name
        end,
    },
    state = {
        "state NAME: the current player's value of NAME",
        function(args)
            local player = GM:GetCurrPlayer()
            if player == nil then return "state: no current player" end
            local name = args[1] or COMPLETE_QUEST
            if not player.gameState:HasState(name) then return name .. ": (not set)" end
            local record = player.gameState:GetState(name)
            local values = {}
            for i = 0, record:GetSize() - 1 do table.insert(values, record:Get(i)) end
            return name .. " = " .. table.concat(values, ", ")
        end,
    },
    message = {
        "message TEXT: shows TEXT in the message box",
        function(args) DisplayMessage(GetString("WARNING"), table.concat(args, " ")); return "" end,
    },
    lua = {
        "lua CODE: runs CODE and prints what it returns",
        function(args, line)
            local code = string.gsub(line, "^%s*lua%s*", "", 1)
            -- Named by the code itself, as the engine names a piece of Lua text it runs:
            -- an error in it reads [string "CODE"]:1: ...
            local chunk = loadstring("return " .. code, code)
            if chunk == nil then
                local problem
                chunk, problem = loadstring(code, code)
                if chunk == nil then error(problem, 0) end
            end
            -- Run without pcall: what the code raises goes to the engine's error report,
            -- which words it as every script error is worded (the place first, wrong
            -- arguments to a bound function in the reference's words) on the console and in
            -- the log. Every value it returns is shown, nils too.
            local texts = {}
            local function Show(...)
                for i = 1, select("#", ...) do texts[i] = tostring((select(i, ...))) end
            end
            Show(chunk())
            return table.concat(texts, "  ")
        end,
    },
    close = { "close: hides the console", function() ToggleConsole(); return "" end },
    quit = { "quit: leaves the game", function() APP:Exit(); return "" end },
}

function ConsoleCommandNames()
    local names = {}
    for name in pairs(ConsoleCommands) do table.insert(names, name) end
    table.sort(names)
    return names
end

-- The console draws its output lines upwards from its input line, 22.4 pixels apart (the
-- built-in font's 32-pixel line at the console's scale of 0.7). It is made tall enough for
-- the help, a line per command, and one line more.
local CONSOLE_LINE_STEP = 22.4

function RegisterConsoleCommands()
    local names = ConsoleCommandNames()
    for _, name in ipairs(names) do Console:RegisterCommand(name) end
    Console:SetHeight(math.ceil((#names + 1) * CONSOLE_LINE_STEP))
end

function ProcessConsoleCommand(line)
    local words = Words(line)
    local name = table.remove(words, 1)
    if name == nil then return "" end
    local command = ConsoleCommands[name]
    if command == nil then return "unknown command '" .. name .. "': try help" end
    -- A command that fails is a script error: the engine reports it on the console and in
    -- the log, with its place and traceback, and the line answers nothing more.
    return command[2](words, line) or ""
end

-- Completes the last word: a player's name after "player", else a global Lua name.
function GetAutocompletion(line, prefix)
    local head, last = string.match(line, "^(.-)(%S*)$")
    if last == nil or last == "" then return line end
    local candidates = {}
    if string.match(head, "^%s*player%s") then
        candidates = PlayerNames()
    else
        for name in pairs(_G) do
            if type(name) == "string" then table.insert(candidates, name) end
        end
    end
    table.sort(candidates)
    for _, candidate in ipairs(candidates) do
        if string.sub(candidate, 1, #last) == last and candidate ~= last then return head .. candidate end
    end
    return line
end

-- While the console is open the keys typed are its own: the game sees none of them. What
-- is in front is paused meanwhile, so a click does not reach it either; it goes on when
-- the console closes.
function ToggleConsole()
    if Console:IsVisible() then
        Console:SetVisible(false)
        Console:Stop()
        Shell.ResumeFront(Shell.consoleFront)
        Shell.consoleFront = nil
    else
        Shell.consoleFront = Shell.PauseFront()
        -- The game starts with the console hidden as well as invisible.
        Console:Show()
        Console:SetVisible(true)
        Console:Go()
    end
end

-- A control without a face whose key equivalent is the grave key: it is updated every
-- frame wherever the game is, so the key works on every screen.
function Shell.MakeConsoleKey()
    if Shell.consoleKey ~= nil then return end
    local key = CreateTextEntityWOLocalization(MAIN_FONT, "")
    key:SetName("ConsoleKey")
    key:SetKeyEquivalent(KEY_GRAVE)
    key:SetAction("ToggleConsole")
    Shell.consoleKey = key
end
