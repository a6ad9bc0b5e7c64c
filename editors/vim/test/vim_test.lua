-- Drives Neovim with the files of editors/vim on its runtimepath: filetype
-- detection, the code page 850 encoding of reading and writing, the ftplugin,
-- the indent file, and the colour class of every token listed in
-- editors/test/tokens.tsv.
local SOURCE = assert(os.getenv('VEL_SOURCE'), 'VEL_SOURCE: the checkout')
local TMP = assert(os.getenv('VEL_TMP'), 'VEL_TMP: a scratch directory')
local fn = vim.fn

local passed, failures = 0, {}
local function check(ok, what)
  if ok then
    passed = passed + 1
  else
    table.insert(failures, what)
  end
end
local function equal(got, want, what)
  check(got == want, string.format('%s: got %q, want %q', what, tostring(got), tostring(want)))
end

local function slurp(path)
  local f = assert(io.open(path, 'rb'))
  local s = f:read('*a')
  f:close()
  return s
end
local function spit(path, bytes)
  local f = assert(io.open(path, 'wb'))
  f:write(bytes)
  f:close()
end
local function edit(path)
  vim.cmd('silent! %bwipeout!')
  vim.cmd('edit ' .. fn.fnameescape(path))
end

-- The syntax groups that make up each class of the table.
local GROUPS = {
  statement = { velStatement = true },
  structure = { velStructure = true },
  ['function'] = { velFunction = true },
  operator = { velOperatorWord = true, velOperator = true },
  string = { velString = true, velIncluded = true },
  number = { velNumber = true, velPreProcNumber = true },
  character = { velCharacter = true },
  comment = { velComment = true, velInlineComment = true, velRem = true },
  preprocessor = { velPreProc = true },
  label = { velLabel = true },
  procdef = { velProcName = true },
  proccall = { velProcCall = true },
  plain = { [''] = true },
}

local function tokenrows()
  local rows = {}
  for line in io.lines(SOURCE .. '/editors/test/tokens.tsv') do
    if line ~= '' and line:sub(1, 1) ~= ';' then
      local file, lnum, text, class, nth = line:match('^([^\t]+)\t(%d+)\t([^\t]+)\t(%a+)\t?(%d*)$')
      assert(file, 'bad row in tokens.tsv: ' .. line)
      assert(GROUPS[class], 'unknown class ' .. class)
      table.insert(rows, { file = file, lnum = tonumber(lnum), text = text, class = class,
                           nth = tonumber(nth) or 1 })
    end
  end
  return rows
end

local function sourcepath(file)
  local p = SOURCE .. '/examples/' .. file
  if fn.filereadable(p) == 1 then
    return p
  end
  return SOURCE .. '/editors/test/' .. file
end

-- Byte column (1-based) of the nth occurrence of text in line, or nil.
local function find(line, text, nth)
  local at = 0
  for _ = 1, nth do
    at = line:find(text, at + 1, true)
    if not at then
      return nil
    end
  end
  return at
end

local function checktokens()
  local current
  for _, row in ipairs(tokenrows()) do
    if row.file ~= current then
      current = row.file
      edit(sourcepath(row.file))
      equal(vim.bo.filetype, 'vel', row.file .. ' filetype')
      equal(vim.bo.fileencoding, 'cp850', row.file .. ' encoding')
    end
    local line = fn.getline(row.lnum)
    local col = find(line, row.text, row.nth)
    local where = string.format('%s:%d %q', row.file, row.lnum, row.text)
    check(col ~= nil, where .. ' not found in ' .. line)
    if col then
      local wrong
      for c = col, col + #row.text - 1 do
        local name = fn.synIDattr(fn.synID(row.lnum, c, 0), 'name')
        if not GROUPS[row.class][name] then
          wrong = string.format('byte %d is %q', c - col + 1, name)
          break
        end
      end
      check(wrong == nil, where .. ' should be ' .. row.class .. ': ' .. (wrong or ''))
    end
  end
end

-- Every reserved word of the TextMate grammar (the same lists, from the same
-- tables) gets its group in Vim too, in capitals and small letters, and not
-- with a type suffix or a colon after it.
local SCOPEGROUPS = {
  ['keyword.other.statement.vel'] = 'velStatement',
  ['keyword.control.vel'] = 'velStructure',
  ['support.function.builtin.vel'] = 'velFunction',
  ['keyword.operator.word.vel'] = 'velOperatorWord',
}
local function checkreserved()
  local grammar = fn.json_decode(slurp(SOURCE .. '/editors/vscode/syntaxes/vel.tmLanguage.json'))
  local lines, want = {}, {}
  for _, rule in ipairs(grammar.repository.reserved.patterns) do
    local group = assert(SCOPEGROUPS[rule.name], rule.name)
    for word in rule.match:match('%(%?:(.-)%)%('):gmatch('[^|]+') do
      word = word:gsub('\\%$', '$')
      local cases = { { word, group }, { word:lower(), group }, { word .. '%', '' },
                      { word .. '&', '' }, { word .. ':', 'velProcCall' } }
      for _, case in ipairs(cases) do
        table.insert(lines, '  ' .. case[1] .. ' x')
        table.insert(want, case)
      end
    end
  end
  vim.cmd('silent! %bwipeout!')
  vim.cmd('enew')
  vim.bo.filetype = 'vel'
  fn.setline(1, lines)
  for l, w in ipairs(want) do
    local name = fn.synIDattr(fn.synID(l, 3, 0), 'name')
    check(name == w[2], string.format('%q is %q, want %q', w[1], name, w[2]))
  end
  check(#want == 5 * (149 + 131 + 3), 'reserved words in the grammar: ' .. #want / 5)
end

-- Every example, flush left, indents back to the way it is written (two
-- blanks a level, as the ftplugin sets) with =.
local function checkindent()
  for _, file in ipairs(fn.glob(SOURCE .. '/examples/*.[VI][EN][LC]', 1, 1)) do
    edit(file)
    local written = fn.getline(1, '$')
    vim.cmd([[silent %s/^\s\+//e]])
    vim.cmd('silent normal! gg=G')
    local got = fn.getline(1, '$')
    local first
    for i = 1, #written do
      if got[i] ~= written[i] then
        first = string.format('line %d is %q, written %q', i, got[i] or '', written[i])
        break
      end
    end
    check(first == nil, fn.fnamemodify(file, ':t') .. ' indented: ' .. (first or ''))
    vim.cmd('silent! edit!')
  end
end

local function checkencoding()
  local fencs = vim.o.fileencodings
  local original = slurp(SOURCE .. '/editors/test/EDGES.VEL')
  fn.mkdir(TMP .. '/work', 'p')
  fn.mkdir(TMP .. '/other', 'p')
  local copy = TMP .. '/work/EDGES.VEL'
  spit(copy, original)

  -- Read as code page 850 (CRLF kept), written back byte for byte.
  edit(copy)
  equal(vim.bo.fileencoding, 'cp850', 'EDGES.VEL encoding')
  equal(vim.bo.fileformat, 'dos', 'EDGES.VEL line ends')
  equal(fn.getline(4), 'PROC café%:(n%)', 'accented name as read')
  equal(vim.o.fileencodings, fencs, "'fileencodings' after the read")
  vim.cmd('silent write')
  check(slurp(copy) == original, 'unchanged buffer written with other bytes')

  -- A new accented letter is written as its code page 850 byte.
  fn.append('$', '  REM über')
  vim.cmd('silent write')
  equal(slurp(copy), original .. '  REM \129ber\r\n', 'ü written as byte 0x81')

  -- A character that code page 850 lacks is refused, and the file stays whole.
  local before = slurp(copy)
  fn.append('$', '  REM 5 €')
  check(not pcall(vim.cmd, 'silent write'), 'the euro sign was written as code page 850')
  check(slurp(copy) == before, 'a refused write changed the file')

  -- A new file is code page 850 from the start.
  edit(TMP .. '/work/NEW.vel')
  equal(vim.bo.filetype, 'vel', 'new .vel filetype')
  equal(vim.bo.fileencoding, 'cp850', 'new .vel encoding')

  -- Include files beside a source are VEL; elsewhere .inc is another language.
  spit(TMP .. '/work/DEFS.INC', '#define N\130 1\r\n')
  edit(TMP .. '/work/DEFS.INC')
  equal(vim.bo.filetype, 'vel', 'DEFS.INC beside a .vel filetype')
  equal(fn.getline(1), '#define Né 1', 'DEFS.INC accented name')
  spit(TMP .. '/other/DEFS.INC', '; caf\195\169\n')
  edit(TMP .. '/other/DEFS.INC')
  check(vim.bo.filetype ~= 'vel', '.inc without a .vel beside it taken for VEL')
  equal(vim.bo.fileencoding, 'utf-8', '.inc without a .vel beside it encoding')

  -- Other files keep the user's encodings.
  spit(TMP .. '/other/note.txt', 'caf\195\169\n')
  edit(TMP .. '/other/note.txt')
  equal(vim.bo.fileencoding, 'utf-8', 'a text file after VEL files')
  equal(vim.o.fileencodings, fencs, "'fileencodings' at the end")
end

local function checkftplugin()
  edit(sourcepath('GAME.VEL'))
  equal(vim.bo.commentstring, 'REM %s', 'commentstring')
  equal(vim.bo.shiftwidth, 2, 'shiftwidth')
  equal(vim.bo.expandtab, true, 'expandtab')
  -- Made VEL by hand: an ASCII buffer is written as code page 850 from now
  -- on, without becoming modified; one with other characters keeps its encoding.
  spit(TMP .. '/other/plain.txt', 'PRINT 1\n')
  edit(TMP .. '/other/plain.txt')
  vim.cmd('set filetype=vel')
  equal(vim.bo.fileencoding, 'cp850', 'ASCII buffer made VEL')
  equal(vim.bo.modified, false, 'ASCII buffer made VEL modified')
  spit(TMP .. '/other/utf8.txt', 'PRINT "caf\195\169"\n')
  edit(TMP .. '/other/utf8.txt')
  vim.cmd('set filetype=vel')
  equal(vim.bo.fileencoding, 'utf-8', 'UTF-8 buffer made VEL')
end

local ok, err = pcall(function()
  checktokens()
  checkreserved()
  checkindent()
  checkencoding()
  checkftplugin()
end)
if not ok then
  table.insert(failures, 'error: ' .. tostring(err))
end
for _, f in ipairs(failures) do
  io.stdout:write('FAIL ' .. f .. '\n')
end
io.stdout:write(string.format('%d passed, %d failed\n', passed, #failures))
vim.cmd(#failures == 0 and 'qall!' or 'cquit 1')
