#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmora need.
# Idempotent: when everything is present it only checks and says nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git mold
  clang libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl1 libgl-dev libegl-dev
  libopenal-dev libopenal1 libsndfile1-dev libvorbis-dev
  libexpat1-dev zlib1g-dev
  liblua5.2-dev libluabind-dev libboost-dev
  libcal3d12-dev libogg-dev libtheora-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev fonts-dejavu-core libstb-dev
  libssl-dev libjemalloc-dev
  qt6-base-dev libqt6opengl6-dev xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  imagemagick locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A comma-decimal locale, so tests can check that texts keep '.' decimals.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen >/dev/null
fi
