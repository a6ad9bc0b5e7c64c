-- Drives zirivez-ls through Neovim's own LSP client, as an editor does:
-- opens a module with faults in three procedures and in an include file,
-- edits a line without saving, asks hover, definition, completion and
-- symbols, and shuts the server down. Every wait is bounded; a failure
-- says what was expected and what came.
local server = assert(os.getenv('ZIRIVEZ_LS'), 'ZIRIVEZ_LS is not set')
local dir = assert(os.getenv('WORKDIR'), 'WORKDIR is not set')
local WAIT = 5000

local failed = 0
local function check(ok, what, got)
  if not ok then
    failed = failed + 1
    io.stderr:write('FAIL: ' .. what .. (got ~= nil and ('\n  got: ' .. vim.inspect(got)) or '') .. '\n')
  end
  return ok
end
local function finish()
  io.stderr:write(failed == 0 and 'neovim client: all checks passed\n' or ('neovim client: ' .. failed .. ' checks failed\n'))
  os.exit(failed == 0 and 0 or 1)
end

local exitcode = nil
local client_id = vim.lsp.start_client({
  name = 'zirivez-ls',
  cmd = { server },
  root_dir = dir,
  init_options = { includePath = '', defines = {} },
  on_exit = function(code) exitcode = code end,
})
if not check(client_id ~= nil, 'vim.lsp.start_client starts zirivez-ls') then finish() end

vim.cmd('edit ' .. dir .. '/MAIN.VEL')
local main = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(main, client_id)
local body = vim.fn.bufadd(dir .. '/BODY.INC')

local function sorted(buf)
  local ds = vim.diagnostic.get(buf)
  table.sort(ds, function(a, b) return a.lnum < b.lnum end)
  local out = {}
  for _, d in ipairs(ds) do
    table.insert(out, { d.lnum, d.col, d.end_col, d.message })
  end
  return out
end

-- Diagnostics: the three procedures and the include file, each at its token.
check(vim.wait(WAIT, function() return #vim.diagnostic.get(main) >= 4 and #vim.diagnostic.get(body) >= 1 end, 20),
  'diagnostics arrive for MAIN.VEL and BODY.INC', { sorted(main), sorted(body) })
local expected_main = {
  { 1, 0, 19, 'In BODY.INC line 5: Syntax Error' }, -- the #include line
  { 6, 17, 18, 'Syntax Error' },                     -- the ) after blank runs
  { 15, 33, 39, 'Syntax Error' },                    -- the macro call that gives the )
  { 19, 11, 12, 'Syntax Error' },                    -- the 2
}
check(vim.deep_equal(sorted(main), expected_main), 'MAIN.VEL diagnostics at file, line and column', sorted(main))
check(vim.deep_equal(sorted(body), { { 4, 10, 11, 'Syntax Error' } }), 'BODY.INC diagnostic at the last token of its line', sorted(body))

-- An edit that is not saved: its error goes, the others stay.
vim.api.nvim_buf_set_lines(main, 6, 7, false, { '  i%    =    1 + 2' })
check(vim.wait(WAIT, function() return #vim.diagnostic.get(main) == 3 end, 20),
  'the edited line\'s error goes without saving', sorted(main))
check(sorted(main)[2] and sorted(main)[2][1] == 15, 'the other errors stay where they were', sorted(main))
check(vim.fn.readfile(dir .. '/MAIN.VEL')[7] == '  i%    =    1 + )', 'the file on disk is unchanged')

local uri = vim.uri_from_bufnr(main)
local function ask(method, line, character)
  local params = { textDocument = { uri = uri } }
  if line then params.position = { line = line, character = character } end
  local answers, err = vim.lsp.buf_request_sync(main, method, params, WAIT)
  if not answers or not answers[client_id] then return nil, err or 'no answer' end
  return answers[client_id].result, answers[client_id].error
end
local function hover(line, character)
  local r = ask('textDocument/hover', line, character)
  return r and r.contents and r.contents.value or ''
end
local function has(text, piece) return text:find(piece, 1, true) ~= nil end

-- Hover: keyword, function signature, declared name, external, called procedure.
local h = hover(15, 3)
check(has(h, 'PRINT [expr') and has(h, 'Statement keyword'), 'hover on PRINT gives the statement\'s form', h)
h = hover(14, 25)
check(has(h, 'LEN(string) : int'), 'hover on LEN gives its signature', h)
h = hover(14, 3)
check(has(h, 'LOCAL k&') and has(h, 'long') and has(h, 'MAIN.VEL line 14'), 'hover on k& gives its declaration', h)
h = hover(15, 25)
check(has(h, 'external') and has(h, 'GLOBAL in main:'), 'hover on score% in helper: says external, declared by a caller', h)
h = hover(7, 4)
check(has(h, 'PROC helper:(n%)'), 'hover on a call gives the PROC line', h)

-- Definition: procedure, variable, label, include file.
local function definition(line, character)
  local r = ask('textDocument/definition', line, character)
  if r and r[1] then r = r[1] end
  return r and { vim.uri_to_fname(r.uri), r.range.start.line, r.range.start.character } or nil
end
check(vim.deep_equal(definition(7, 4), { dir .. '/MAIN.VEL', 12, 5 }), 'definition of helper: is its PROC line', definition(7, 4))
check(vim.deep_equal(definition(14, 2), { dir .. '/MAIN.VEL', 13, 8 }), 'definition of k& is its LOCAL', definition(14, 2))
check(vim.deep_equal(definition(8, 8), { dir .. '/MAIN.VEL', 9, 0 }), 'definition of done:: is the label', definition(8, 8))
check(vim.deep_equal(definition(1, 12), { dir .. '/BODY.INC', 0, 0 }), 'definition of the include is the file', definition(1, 12))

-- Completion: labels after GOTO; elsewhere keywords, functions, procedures, names.
local function labels(items)
  local out = {}
  for _, it in ipairs(items or {}) do out[it.label] = it.detail or true end
  return out
end
local c = labels(ask('textDocument/completion', 8, 7))
check(c['done::'] ~= nil and c['PRINT'] == nil, 'completion after GOTO offers the labels only', c)
c = labels(ask('textDocument/completion', 14, 2))
check(c['PRINT'] and c['LEN'] == 'LEN(string) : int' and c['helper:'] and c['k&'] and c['score%'] and c['n%'],
  'completion offers keywords, functions with signatures, procedures and names', c)

-- Symbols: the procedures with their declarations as children.
local syms = ask('textDocument/documentSymbol') or {}
local names = {}
for _, s in ipairs(syms) do
  local kids = {}
  for _, k in ipairs(s.children or {}) do table.insert(kids, k.name) end
  table.insert(names, s.name .. '(' .. table.concat(kids, ',') .. ')')
end
check(vim.deep_equal(names, { 'main(score%,name$,i%)', 'helper(k&)', 'third%()' }), 'document symbols', names)

-- Shutdown and exit end the process.
vim.lsp.stop_client(client_id)
check(vim.wait(WAIT, function() return exitcode ~= nil end, 20), 'the server process ends after shutdown and exit')
check(exitcode == 0, 'the server ends with status 0', exitcode)
finish()
