#!/usr/bin/env bash
# Sets up, builds and starts the game. Without a display it runs headless
# (offscreen video, null sound device) until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run: no display found, running headless (SDL_VIDEODRIVER=offscreen, ALSOFT_DRIVERS=null); Ctrl+C ends it"
  export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
fi
exec build/bin/Velmora
