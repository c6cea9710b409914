-- The level's pictures in LOVE: every file named on the command line is loaded as an
-- image and drawn once, then the program quits after that first frame. Once it is
-- presented, the resident memory is written as "rss <kB>" on standard error, with the
-- count of pictures drawn, for the bench to set the level's own memory against.
local pictures = {}
local frames = 0

function love.load(args)
  for _, path in ipairs(args) do
    local file = io.open(path, "rb")
    if file then
      local bytes = file:read("*a")
      file:close()
      local name = path:match("[^/]*$")
      local ok, image = pcall(love.graphics.newImage, love.filesystem.newFileData(bytes, name))
      if ok then pictures[#pictures + 1] = image end
    end
  end
  -- The files' bytes are garbage now, as the engine's file buffers are gone once decoded.
  collectgarbage()
end

function love.draw()
  for _, image in ipairs(pictures) do love.graphics.draw(image, 0, 0) end
  frames = frames + 1
  if frames == 1 then love.event.quit() end
end

function love.quit()
  local rss = 0
  local status = io.open("/proc/self/status", "r")
  if status then
    for line in status:lines() do
      local kb = line:match("^VmRSS:%s*(%d+)")
      if kb then rss = tonumber(kb) end
    end
    status:close()
  end
  io.stderr:write("first frame presented\npictures drawn " .. #pictures .. "\nrss " .. rss .. "\n")
  io.stderr:flush()
end
