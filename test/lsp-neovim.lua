-- Drives Neovim's own LSP client against the language server (started by lsp-neovim.test.js):
-- opens a source file, asks for completion, jumps to a definition and reads the hover, then
-- writes what the editor received to QPD_OUT as JSON and quits. Uses only what Neovim 0.7 has.
local env = vim.env
local out = { steps = {} }

local function finish(failure)
  out.failure = failure
  local file = io.open(env.QPD_OUT, 'w')
  file:write(vim.fn.json_encode(out))
  file:close()
  vim.cmd('qall!')
end

local function run()
  local client_id = vim.lsp.start_client({
    name = 'quorin',
    cmd = { env.QPD_NODE, env.QPD_SERVER, '--stdio' },
    root_dir = env.QPD_WORKSPACE,
    workspace_folders = { { uri = vim.uri_from_fname(env.QPD_WORKSPACE), name = 'notes-app' } },
  })
  if not client_id then return finish('the client did not start') end

  vim.cmd('edit ' .. vim.fn.fnameescape(env.QPD_FILE))
  local source = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(source, client_id)
  local client
  if not vim.wait(10000, function()
    client = vim.lsp.get_client_by_id(client_id)
    return client ~= nil and (client.initialized or client.server_capabilities ~= nil)
  end, 20) then
    return finish('the server did not initialise')
  end
  out.encoding = client.offset_encoding

  local function request(method, params)
    local responses = vim.lsp.buf_request_sync(source, method, params, 10000)
    local response = responses and responses[client_id]
    if response == nil then return nil, 'no answer to ' .. method end
    if response.err then return nil, method .. ': ' .. vim.inspect(response.err) end
    return response.result
  end

  -- Line 9 of the page: Text($r('app.string.app_name')); the cursor just after "app.string.".
  local at_names = { textDocument = { uri = vim.uri_from_bufnr(source) }, position = { line = 8, character = 26 } }
  -- The index may still be building: ask again until it answers with names.
  local items
  local ok = vim.wait(15000, function()
    local result = request('textDocument/completion', at_names)
    items = result and (result.items or result) or {}
    return #items > 0
  end, 100)
  if not ok then return finish('completion never gave names') end
  out.completion = {}
  for _, item in ipairs(items) do
    table.insert(out.completion, { label = item.label, detail = item.detail, newText = item.textEdit and item.textEdit.newText })
  end

  local definitions, err = request('textDocument/definition', at_names)
  if not definitions then return finish(err) end
  out.definitionCount = #definitions
  local base
  for _, location in ipairs(definitions) do
    if location.uri:find('/main/resources/base/element/string.json', 1, true) then base = location end
  end
  if not base then return finish('no definition in base') end
  vim.lsp.util.jump_to_location(base, client.offset_encoding)
  local cursor = vim.api.nvim_win_get_cursor(0)
  out.jump = { file = vim.api.nvim_buf_get_name(0), line = cursor[1], column = cursor[2],
               text = vim.api.nvim_get_current_line() }

  local hover, hover_err = request('textDocument/hover', at_names)
  if not hover then return finish(hover_err) end
  out.hover = hover.contents.value or hover.contents

  vim.lsp.stop_client(client_id)
  vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
  finish(nil)
end

local ok, failure = pcall(run)
if not ok then finish('script error: ' .. tostring(failure)) end
