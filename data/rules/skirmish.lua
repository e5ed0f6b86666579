-- Skirmish rules: every side fights until only one is left standing. Level
-- loading runs the rules script named by the level after its own script.

skirmish_rules = {
    name = "skirmish",
    -- Seconds a beaten side is shown before the level ends.
    defeat_delay = 5,
    -- Whether units of a beaten side stay on the field.
    keep_beaten_units = false,
}

-- The sides still fighting, from a list of { name = ..., alive = ... }.
function skirmish_sides_standing( sides )
    local standing = {}
    for _, side in ipairs( sides ) do
        if side.alive > 0 then
            table.insert( standing, side.name )
        end
    end
    return standing
end

-- True when the fight is decided: one side or none is left.
function skirmish_is_decided( sides )
    return #skirmish_sides_standing( sides ) <= 1
end
