-- Compiles every Lua file named after the output file in one process and writes
-- their byte code, one chunk after the other, to that file: what luac -o does for
-- a list of files, without luac's combining step (which aborts on this host's
-- luac5.4 whenever it is given more than one file).
local out = assert(io.open(arg[1], "wb"))
for i = 2, #arg do
  local chunk = assert(loadfile(arg[i]))
  out:write(string.dump(chunk))
end
out:close()
