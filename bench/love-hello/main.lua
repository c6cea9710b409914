-- Hello world that quits after its first frame. The quit event is handled at the
-- top of the frame after the first one, once that frame is presented: the bench
-- takes the line written then as the moment the first frame was up, and the
-- resident memory then as that of an empty window.
local frames = 0
function love.draw()
  love.graphics.print("Hello World", 400, 300)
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
  io.stderr:write("first frame presented\nrss " .. rss .. "\n")
  io.stderr:flush()
end
