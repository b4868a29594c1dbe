-- Neovim's own LSP client (0.7 and later) on zeltls and the sample: an
-- error typed into the buffer shows as a diagnostic on its line, and go to
-- definition lands on the label's line.
--
--   ZELT_ZELTLS=PROGRAM ZELT_SAMPLE=units.src nvim --headless -u NONE -i NONE -n -c "luafile neovim_lsp_test.lua"

local failures = {}
local function check(condition, message)
  if not condition then table.insert(failures, message) end
end

local function finish()
  for _, failure in ipairs(failures) do io.stderr:write('FAIL ' .. failure .. '\n') end
  if #failures > 0 then vim.cmd('cquit 1') end
  io.stdout:write('neovim: zeltls diagnostics and definition as expected\n')
  vim.cmd('qall!')
end

local zeltls = os.getenv('ZELT_ZELTLS')
local sample = os.getenv('ZELT_SAMPLE')
local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
local copy = dir .. '/units.src'
vim.fn.writefile(vim.fn.readfile(sample, 'b'), copy, 'b')
vim.cmd('edit ' .. vim.fn.fnameescape(copy))

local id = vim.lsp.start_client({ cmd = { zeltls }, name = 'zeltls', root_dir = dir })
check(id ~= nil, 'the client started')
vim.lsp.buf_attach_client(0, id)
check(vim.wait(5000, function()
  local client = vim.lsp.get_client_by_id(id)
  return client ~= nil and client.initialized
end, 20), 'the server answered initialize')

-- Line 597 of the sample jumps to footman_idle; make it jump nowhere.
vim.api.nvim_buf_set_lines(0, 596, 597, true, { '\tgoto\tfootman_gone' })
local function errors() return vim.diagnostic.get(0, { severity = vim.diagnostic.severity.ERROR }) end
check(vim.wait(5000, function() return #errors() > 0 end, 20), 'an error was published')
local first = errors()[1]
if first then
  check(first.lnum == 596, 'the error is on line 597, not ' .. (first.lnum + 1))
  check(first.message == 'Error: Label footman_gone: not found.\nno label line defines footman_gone, which line 597 '
    .. 'names; did you mean Footman_Move? If not, define it with a label line "footman_gone:" in the EVENTS section',
    'the message and its note: ' .. first.message)
  check(first.col == 6, 'the error starts at the label, not at column ' .. first.col)
end

-- Go to definition from the GOTO of line 561 lands on Footman_Idle: (line 559).
vim.api.nvim_win_set_cursor(0, { 561, 8 })
vim.lsp.buf.definition()
check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 559 end, 20),
  'go to definition lands on line 559, not ' .. vim.api.nvim_win_get_cursor(0)[1])

vim.lsp.stop_client(id)
vim.fn.delete(dir, 'rf')
finish()
