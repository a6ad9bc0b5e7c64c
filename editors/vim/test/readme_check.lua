-- What the README's Neovim set-up promises, tried in the Neovim it set up
-- (started on game.vel by readme_test.sh): the file is VEL with its colours,
-- code page 850 and indent; zirivez-ls is attached and reports; K shows a
-- form, Ctrl-] goes to a procedure, omnifunc and tagfunc are the client's; an
-- include file joins the same server; :compiler zirivez and :make fill the
-- quickfix list with each error's file, line and column.
local dir = assert(os.getenv('WORKDIR'), 'WORKDIR is not set')
local fn = vim.fn
local WAIT = 5000

local failed = 0
local function check(ok, what, got)
  if not ok then
    failed = failed + 1
    io.stdout:write('FAIL: ' .. what .. (got ~= nil and ('\n  got: ' .. vim.inspect(got)) or '') .. '\n')
  end
  return ok
end
local function finish()
  for _, client in pairs(vim.lsp.get_active_clients()) do
    client.stop()
  end
  io.stdout:write(failed == 0 and 'README set-up: all checks passed\n' or ('README set-up: ' .. failed .. ' checks failed\n'))
  os.exit(failed == 0 and 0 or 1)
end

local function ours()
  local ids = {}
  for _, c in pairs(vim.lsp.buf_get_clients(0)) do
    if c.name == 'zirivez-ls' then
      table.insert(ids, c.id)
    end
  end
  return ids
end

local ok, err = pcall(function()
  -- The start-up said nothing wrong (a conflicting config, a Lua traceback).
  local said = vim.api.nvim_exec('messages', true)
  check(not said:find('E%d+') and not said:find('traceback') and not said:find('[Ee]rror'), 'start-up messages', said)

  local game = vim.api.nvim_get_current_buf()
  check(vim.bo.filetype == 'vel', "game.vel's filetype", vim.bo.filetype)
  check(vim.b.current_syntax == 'vel', "game.vel's syntax", vim.b.current_syntax)
  check(vim.bo.fileencoding == 'cp850', "game.vel's encoding", vim.bo.fileencoding)
  check(vim.bo.shiftwidth == 2 and vim.bo.expandtab, 'indent of two blanks', { vim.bo.shiftwidth, vim.bo.expandtab })
  check(vim.bo.omnifunc == 'v:lua.vim.lsp.omnifunc', 'omnifunc', vim.bo.omnifunc)
  check(vim.bo.tagfunc == 'v:lua.vim.lsp.tagfunc', 'tagfunc', vim.bo.tagfunc)
  vim.wait(WAIT, function() return #ours() > 0 end, 20)
  local ids = ours()
  if not check(#ids == 1, 'one zirivez-ls attached to game.vel', ids) then
    return
  end

  -- The error of helper%: on line 10, at the second '='.
  local function at(buf, lnum, col)
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.lnum == lnum and d.col == col and d.message:find('Syntax Error') then
        return true
      end
    end
    return false
  end
  check(vim.wait(WAIT, function() return at(game, 9, 7) end, 20), 'the error of helper%: reported', vim.diagnostic.get(game))
  if vim.bo.omnifunc ~= '' then
    check(type(fn.eval(vim.bo.omnifunc .. '(1, "")')) == 'number', 'omnifunc answers')
  end

  -- K on PRINT shows its form in a floating window.
  fn.cursor(5, 3)
  vim.cmd('normal K')
  local shown, float = nil, nil
  vim.wait(WAIT, function()
    for _, w in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(w).relative ~= '' then
        shown = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(w), 0, -1, false), '\n')
        float = w
        return true
      end
    end
    return false
  end, 20)
  check(shown ~= nil and shown:find('PRINT') ~= nil, 'K on PRINT shows its form', shown)
  if float then
    vim.api.nvim_win_close(float, true)
  end

  -- Ctrl-] on the call of helper%: goes to its PROC line.
  fn.cursor(4, 9)
  local jumped = pcall(vim.cmd, 'execute "normal! \\<C-]>"')
  check(jumped and fn.line('.') == 8 and vim.api.nvim_get_current_buf() == game, 'Ctrl-] to PROC helper%:', { jumped, fn.line('.'), vim.v.errmsg })

  -- The include file is VEL too, served by the same server.
  vim.cmd('edit defs.inc')
  check(vim.bo.filetype == 'vel', "defs.inc's filetype", vim.bo.filetype)
  check(vim.deep_equal(ours(), ids), 'defs.inc attached to the same zirivez-ls', ours())
  local inc = vim.api.nvim_get_current_buf()
  check(vim.wait(WAIT, function() return at(inc, 0, 8) end, 20), 'the error in defs.inc reported', vim.diagnostic.get(inc))

  -- :compiler zirivez and :make: each error at its host file, line and column.
  vim.cmd('edit game.vel')
  vim.cmd('compiler zirivez')
  vim.cmd('silent make')
  local got = {}
  for _, e in ipairs(fn.getqflist()) do
    if e.valid == 1 then
      table.insert(got, { fn.fnamemodify(fn.bufname(e.bufnr), ':.'), e.lnum, e.col, e.type, e.text })
    end
  end
  local want = { { 'defs.inc', 1, 9, 'e', 'Syntax Error' }, { 'game.vel', 10, 8, 'e', 'Syntax Error' } }
  check(vim.deep_equal(got, want), ':make fills the quickfix list', got)
  vim.cmd('silent! cfirst')
  check(fn.expand('%:p') == dir .. '/defs.inc' and fn.line('.') == 1 and fn.col('.') == 9,
    ':cfirst opens the include file at the error', { fn.expand('%:p'), fn.line('.'), fn.col('.') })
  check(fn.getline(1) == '  PRINT = 1', ':cfirst opens the file on disk, not a new one', fn.getline(1))
end)
check(ok, 'the checks ran to their end', err)
finish()
