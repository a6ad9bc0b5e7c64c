-- Drives zirivez-ls through Neovim's own LSP client, as an editor does:
-- opens a module with faults in three procedures and in an include file,
-- edits a line without saving, asks hover, definition, completion,
-- symbols, related information, signature help, references, folding,
-- semantic tokens, a rename and a code action, and shuts the server down. Every wait is bounded; a failure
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

-- Diagnostics with related information: the include line's copy of
-- BODY.INC's error points at the error itself, with the error's number.
local copy = nil
for _, d in ipairs(vim.diagnostic.get(main)) do
  if d.lnum == 1 then copy = d end
end
local related = copy and copy.user_data and copy.user_data.lsp and copy.user_data.lsp.relatedInformation
check(related and related[1] and related[1].location.uri == vim.uri_from_fname(dir .. '/BODY.INC')
  and related[1].location.range.start.line == 4, 'the include line\'s report relates to BODY.INC line 5', related)
check(copy and copy.user_data.lsp.code == -87, 'the report carries the error number as its code', copy)

local function find(lnum, piece)
  return (vim.api.nvim_buf_get_lines(main, lnum, lnum + 1, false)[1] or ''):find(piece, 1, true)
end

-- Signature help inside LEN( on line 15: its signature, the first argument.
local sig = ask('textDocument/signatureHelp', 14, find(14, 'LEN(') + 3)
check(sig and sig.signatures and sig.signatures[1].label == 'LEN(string) : int' and sig.activeParameter == 0,
  'signature help inside LEN(', sig)

-- References of score%: its GLOBAL in main and its use in helper.
local refs = ask('textDocument/references', 4, find(4, 'score%')) or {}
local lines = {}
for _, r in ipairs(refs) do table.insert(lines, r.range.start.line) end
table.sort(lines)
check(vim.deep_equal(lines, { 4, 15 }), 'references of score% in both procedures', refs)

-- Folding: each procedure from PROC to ENDP.
local folds = {}
for _, f in ipairs(ask('textDocument/foldingRange') or {}) do folds[f.startLine .. '-' .. f.endLine] = true end
check(folds['3-10'] and folds['12-16'] and folds['18-20'], 'folding ranges of the procedures', folds)

-- Semantic tokens: the first is PROC on line 4, a keyword.
local sem = ask('textDocument/semanticTokens/full')
local data = sem and sem.data or {}
check(#data % 5 == 0 and vim.deep_equal({ data[1], data[2], data[3], data[4] }, { 3, 0, 4, 0 }),
  'semantic tokens begin with PROC as a keyword', data)

-- Rename k& to kk& through the client's own workspace edit.
local answers = vim.lsp.buf_request_sync(main, 'textDocument/rename', {
  textDocument = { uri = uri }, position = { line = 13, character = find(13, 'k&') - 1 }, newName = 'kk&' }, WAIT)
local edit = answers and answers[client_id] and answers[client_id].result
check(edit and edit.changes, 'rename answers with a workspace edit', edit)
if edit and edit.changes then
  vim.lsp.util.apply_workspace_edit(edit, 'utf-16')
  local l13 = vim.api.nvim_buf_get_lines(main, 13, 15, false)
  check(l13[1] == '  LOCAL kk&' and l13[2]:find('kk& = n%', 1, true) ~= nil, 'rename changes the LOCAL and its use', l13)
end

-- A code action for a misspelled name: the closest declared name.
vim.api.nvim_buf_set_lines(main, 7, 8, false, { '  helper:(ii%)' })
check(vim.wait(WAIT, function()
  for _, d in ipairs(vim.diagnostic.get(main)) do
    if d.lnum == 7 and d.severity == vim.diagnostic.severity.WARN then return true end
  end
  return false
end, 20), 'a name nothing declares is warned of', sorted(main))
local actions = vim.lsp.buf_request_sync(main, 'textDocument/codeAction', {
  textDocument = { uri = uri },
  range = { start = { line = 7, character = 10 }, ['end'] = { line = 7, character = 10 } },
  context = { diagnostics = {} } }, WAIT)
local first = actions and actions[client_id] and actions[client_id].result and actions[client_id].result[1]
check(first and first.title == 'Change to i%', 'the code action offers the declared name', first)
if first then
  vim.lsp.util.apply_workspace_edit(first.edit, 'utf-16')
  check(vim.api.nvim_buf_get_lines(main, 7, 8, false)[1] == '  helper:(i%)', 'the code action mends the line',
    vim.api.nvim_buf_get_lines(main, 7, 8, false))
end

-- Shutdown and exit end the process.
vim.lsp.stop_client(client_id)
check(vim.wait(WAIT, function() return exitcode ~= nil end, 20), 'the server process ends after shutdown and exit')
check(exitcode == 0, 'the server ends with status 0', exitcode)
finish()
