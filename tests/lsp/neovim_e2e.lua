-- Neovim's own LSP client (0.7 API: vim.lsp.start_client) on the example
-- program: definition, references and incoming calls, each checked against
-- what the example holds. Ends Neovim with status 0 when all hold, 1 if not.
local program = os.getenv('PBZ_PROGRAM')
local root = os.getenv('PBZ_ROOT')
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end
local function finish()
  if #failures > 0 then
    io.stderr:write('FAILED: ' .. table.concat(failures, '; ') .. '\n')
    vim.cmd('cquit 1')
  end
  io.stderr:write('neovim: definition, references and incoming calls as expected\n')
  vim.cmd('qall!')
end

vim.cmd('edit ' .. root .. '/main.pb')
local client_id = vim.lsp.start_client({
  name = 'pbzetrolin',
  cmd = { program, '--lsp' },
  root_dir = root,
})
check(client_id ~= nil, 'start_client')
vim.lsp.buf_attach_client(0, client_id)
local client = vim.lsp.get_client_by_id(client_id)
check(vim.wait(10000, function() return client.initialized end, 20), 'initialized')

-- Position params for the first match of a pattern, the cursor on its start.
local function at(pattern)
  vim.fn.cursor(1, 1)
  local line = vim.fn.search(pattern)
  check(line > 0, 'pattern ' .. pattern)
  return vim.lsp.util.make_position_params()
end
local function request(method, params)
  local responses = vim.lsp.buf_request_sync(0, method, params, 10000)
  local result
  for _, r in pairs(responses or {}) do
    if r.error then check(false, method .. ': ' .. vim.inspect(r.error)) end
    result = r.result
  end
  return result
end
local function file_of(uri) return vim.fn.fnamemodify(vim.uri_to_fname(uri), ':t') end

-- Definition: the call of ShowAbout in HandleEvent goes to its definition.
local defs = request('textDocument/definition', at('^\\s*\\zsShowAbout()'))
check(defs and #defs == 1, 'one definition of ShowAbout')
if defs and defs[1] then
  check(file_of(defs[1].uri) == 'main.pb', 'definition in main.pb')
  local want = vim.fn.search('^Procedure ShowAbout', 'n') - 1
  check(defs[1].range.start.line == want, 'definition line ' .. defs[1].range.start.line)
end

-- References of FillContactList (defined in gui.pbi): four calls in main.pb
-- and, with the declaration, its definition.
local params = at('^\\s*\\zsFillContactList()')
params.context = { includeDeclaration = true }
local refs = request('textDocument/references', params)
local places = {}
for _, r in ipairs(refs or {}) do
  places[#places + 1] = file_of(r.uri) .. ':' .. (r.range.start.line + 1)
end
table.sort(places)
check(table.concat(places, ',') == 'gui.pbi:51,main.pb:22,main.pb:36,main.pb:59,main.pb:62',
      'references of FillContactList: ' .. table.concat(places, ','))
-- LoadContacts: the call, not the name inside the string before it.
params = at('Str(\\zsLoadContacts')
params.context = { includeDeclaration = false }
refs = request('textDocument/references', params)
check(refs and #refs == 1 and refs[1].range.start.character == params.position.character,
      'references of LoadContacts: ' .. vim.inspect(refs))

-- Incoming calls of RemoveContact: OnListKeyPress and HandleEvent.
local items = request('textDocument/prepareCallHierarchy', at('RemoveContact(GetGadgetState'))
check(items and #items == 1 and items[1].name == 'RemoveContact', 'prepare RemoveContact')
if items and items[1] then
  local calls = request('callHierarchy/incomingCalls', { item = items[1] })
  local names = {}
  for _, c in ipairs(calls or {}) do names[#names + 1] = c.from.name end
  table.sort(names)
  check(table.concat(names, ',') == 'HandleEvent,OnListKeyPress',
        'incoming calls: ' .. table.concat(names, ','))
end

vim.lsp.stop_client(client_id)
finish()
