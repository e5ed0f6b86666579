-- The core script library: helpers every level, mission and screen script may
-- use, and the hooks the game calls by name. It is run again by
-- reload_core_lib, so everything here must be safe to define twice.

-- The game's script state: levels keep what they want saved in this table.
-- The saved game writes it with dump and reads it back before calling
-- recreate_proxies, so only strings, numbers, booleans, tables and bound
-- objects (written as the code that finds them again) survive.
game = game or {}

-- Lua classes whose objects live in the game table. dump keeps the fields of
-- an object but not its metatable; each object names its class in the field
-- "__class" and recreate_proxies gives it its metatable back.
proxy_classes = proxy_classes or {}

function register_proxy_class(name, class)
    class.__index = class.__index or class
    proxy_classes[name] = class
    return class
end

-- A new object of a registered class, ready to be saved and restored.
function make_proxy(name, fields)
    local object = fields or {}
    object.__class = name
    return setmetatable(object, proxy_classes[name])
end

-- Called after a saved game restored the global `name` from `value`: gives
-- every object inside it its class again and makes it the global. Once the
-- game table is back (the camera and the world before it), the level's
-- on_game_restored may bring back what the game does not keep, such as a
-- scene that was running.
function recreate_proxies(value, name)
    local visited = {}
    local function relink(object)
        if type(object) ~= "table" or visited[object] then
            return
        end
        visited[object] = true
        local class = object.__class and proxy_classes[object.__class]
        if class then
            setmetatable(object, class)
        end
        for _, field in pairs(object) do
            relink(field)
        end
    end
    relink(value)
    if name then
        _G[name] = value
    end
    if name == "game" then
        call_if_defined( "on_game_restored" )
    end
    return value
end

-- The playing state calls create_backup when a level starts and
-- restore_backup when it ends: globals the level defined go away and globals
-- it changed take their earlier values back, so the next level starts from
-- the same script state.
local backup = nil

function create_backup()
    backup = {}
    for name, value in pairs(_G) do
        backup[name] = value
    end
    -- Levels change the game table in place: keep its contents too.
    backup.game = deep_copy(game)
end

function restore_backup()
    if not backup then
        return
    end
    local added = {}
    for name in pairs(_G) do
        if backup[name] == nil then
            added[#added + 1] = name
        end
    end
    for _, name in ipairs(added) do
        _G[name] = nil
    end
    for name, value in pairs(backup) do
        _G[name] = value
    end
    backup = nil
end

-- Small helpers for level scripts.

-- Calls a global function by name when it exists; true when it was called.
function call_if_defined(name, ...)
    local hook = _G[name]
    if type(hook) == "function" then
        hook(...)
        return true
    end
    return false
end

-- The number of entries of any table, not only of its sequence part.
function table_count(t)
    local count = 0
    for _ in pairs(t) do
        count = count + 1
    end
    return count
end

-- A copy of a table and of every table inside it.
function deep_copy(value, copies)
    if type(value) ~= "table" then
        return value
    end
    copies = copies or {}
    if copies[value] then
        return copies[value]
    end
    local copy = {}
    copies[value] = copy
    for k, v in pairs(value) do
        copy[deep_copy(k, copies)] = deep_copy(v, copies)
    end
    return setmetatable(copy, getmetatable(value))
end

-- Clamps a number into [low, high].
function clamp(value, low, high)
    if value < low then
        return low
    elseif value > high then
        return high
    end
    return value
end

-- Gives the playing state its game screen from a level's initialize_level_ui.
-- A loaded game's status calls that again, and asked for the screen it
-- already shows the playing state would take it away: the first call only.
function show_game_screen(name)
    if not get_ui_game() then
        set_ui_game(name)
    end
end

-- The quick-save key keeps one save of the battle in its own slot; the
-- quick-load key goes back to it. Levels may save their battle as it starts
-- in the autosave slot. Both lie past the slots of the save menu's grid, so
-- neither overwrites a save the player made there, and a new save takes them
-- only once every other slot is used; the load menus load them with buttons
-- of their own.
QUICK_SAVE_SLOT = 9998
AUTOSAVE_SLOT = 9999

-- Loads the slot when it holds a saved game.
function load_slot_if_saved( slot )
    if can_load_game_slot_id( slot ) then
        load_game_slot_id( slot )
    end
end

function on_quick_save_pressed()
    save_game_slot_id( QUICK_SAVE_SLOT )
end

-- The game screen's message line (the line under its clock, where the chat
-- shows): without it the text goes to the message log.
MESSAGE_LINE = "historic_messages"
NO_QUICK_SAVE = "No quick save to load."

function tell_on_message_line( text )
    local screen = get_ui_game()
    if screen and screen:get_control( MESSAGE_LINE ) then
        screen:get_control( MESSAGE_LINE ):send_msg( text )
    else
        info_user( text )
    end
end

function on_quick_load_pressed()
    if can_load_game_slot_id( QUICK_SAVE_SLOT ) then
        load_game_slot_id( QUICK_SAVE_SLOT )
    else
        tell_on_message_line( NO_QUICK_SAVE )
    end
end

-- begin_cinematic, skip_cinematic and end_cinematic call these hooks at once.
-- A level defines those it needs; the others do nothing. Reloading the
-- library keeps the level's own.
local function do_nothing() end
on_begin_cinematic = on_begin_cinematic or do_nothing
on_begin_skip_cinematic = on_begin_skip_cinematic or do_nothing
on_end_skip_cinematic = on_end_skip_cinematic or do_nothing
on_end_cinematic = on_end_cinematic or do_nothing
