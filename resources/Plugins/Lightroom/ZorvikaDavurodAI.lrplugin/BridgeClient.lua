-- The application's local bridge: one JSON request per connection to 127.0.0.1:47463 with the
-- header "x-zorvika-bridge: 1".
local LrHttp = import "LrHttp"
local LrTasks = import "LrTasks"

local BridgeClient = {}

local origin = "http://127.0.0.1:47463"
local headers = {
    { field = "x-zorvika-bridge", value = "1" },
    { field = "Content-Type", value = "application/json" },
}

local function quote(text)
    return '"' .. text:gsub('[%c"\\]', function(c)
        if c == '"' or c == "\\" then return "\\" .. c end
        return string.format("\\u%04x", c:byte())
    end) .. '"'
end

-- Reads the few members the bridge writes: texts, numbers and booleans of a flat object.
local function field(body, name)
    local text = body:match('"' .. name .. '"%s*:%s*"(.-[^\\])"') or body:match('"' .. name .. '"%s*:%s*""')
    if text then return (text:gsub('\\(.)', '%1')) end
    return body:match('"' .. name .. '"%s*:%s*([%w%.%-]+)')
end

local function call(method, path, body)
    local reply, response
    if method == "POST" then
        reply, response = LrHttp.post(origin .. path, body, headers, "POST", 10)
    else
        reply, response = LrHttp.get(origin .. path, headers, 10)
    end
    if not reply then return nil, "Zorvika Davurod AI не запущен" end
    local status = response and response.status or 0
    if status ~= 200 then return nil, field(reply, "error") or ("ошибка " .. status) end
    return reply
end

function BridgeClient.status()
    local reply, failure = call("GET", "/v1/status")
    if not reply then return nil, failure end
    return { app = field(reply, "app"), version = field(reply, "version") }
end

-- Retouches the file in place (a TIFF the export rendered) and waits for the job.
function BridgeClient.retouch(path)
    local reply, failure = call("POST", "/v1/jobs", "{\"input\":" .. quote(path) .. ",\"output\":" .. quote(path) ..
        ",\"preset\":\"auto\"}")
    if not reply then return false, failure end
    local id = field(reply, "id")
    while true do
        local state, stateFailure = call("GET", "/v1/jobs/" .. id)
        if not state then return false, stateFailure end
        local status = field(state, "status")
        if status == "done" then return true end
        if status == "failed" or status == "cancelled" then return false, field(state, "message") or status end
        LrTasks.sleep(0.5)
    end
end

return BridgeClient
