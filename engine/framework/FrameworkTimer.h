#pragma once

// The framework's process-wide frame timer. It starts stopped; the framework
// starts and stops it as its pause count changes, so that application time
// stands still while the program is paused.
enum TimerCommand {
    TIMER_RESET = 0,
    TIMER_START = 1,
    TIMER_STOP = 2,
    TIMER_ADVANCE = 3,
    TIMER_GET_ABSOLUTE_TIME = 4,
    TIMER_GET_APP_TIME = 5,
    TIMER_GET_ELAPSED_TIME = 6,
};

// The command's result in seconds; 0.0 for commands that change state and
// -1.0 for an unknown command.
float frameworkTimer(int command);
