#!/usr/bin/env bash
# Builds the application page and opens it. On Linux the page opens in a Chromium app window
# with its own profile folder, so its data survives restarts; the Windows executable lands in
# build/win/ when the host is built.
set -euo pipefail
cd "$(dirname "$0")"

# ZELTA_SKIP_BUILD=1 opens what is already built (used by the tests of this script).
if [ "${ZELTA_SKIP_BUILD:-}" != "1" ]; then
  tools/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$(nproc)"
fi

BROWSER="${ZELTA_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
if [ -z "$BROWSER" ]; then echo "chromium not found on PATH (or set ZELTA_CHROMIUM)" >&2; exit 1; fi

PROFILE="${XDG_DATA_HOME:-$HOME/.local/share}/zelta/chromium-profile"
mkdir -p "$PROFILE"
flags=(--user-data-dir="$PROFILE" --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --disable-features=Translate --lang=ar
       --window-size=1400,880
       --app="file://$PWD/build/page/zelta.html")
# Chromium refuses to start as root with its sandbox on; --test-type keeps it from laying its
# warning bar about that flag over the application window.
if [ "$(id -u)" -eq 0 ]; then flags+=(--no-sandbox --test-type); fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: starting a virtual one (Xvfb :99)" >&2
  Xvfb :99 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
exec "$BROWSER" "${flags[@]}"
