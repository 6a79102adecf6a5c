#!/usr/bin/env bash
# The Wine environment of the host's Wine suites: "start" creates the prefix build/wine/prefix
# when it is missing (with Arabic-capable font replacements and a recording desktop opener),
# starts an Xvfb display and a persistent wineserver, and writes their settings to
# build/wine/env; "stop" ends both (ZELTA_BUILD_DIR names another build folder). Run outside
# ctest: the servers must not inherit the pipes of a test.
set -u
cd "$(dirname "$0")/../.."
ROOT="$PWD"
BUILD="${ZELTA_BUILD_DIR:-$ROOT/build}"
STATE="$BUILD/wine"
PREFIX="$STATE/prefix"
WINE64="${ZELTA_WINE64:-/usr/lib/wine/wine64}"
SCREEN="1366x768x24"

settings() {
  export WINEPREFIX="$PREFIX" WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installers, no desktop menu entries, and no debugger window on a crash
  # (the crashed program just ends).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
}

start() {
  [ -x "$WINE64" ] || { echo "wine64 not found at $WINE64" >&2; exit 1; }
  mkdir -p "$STATE"
  stop_servers
  settings

  rm -f "$STATE/display"
  setsid Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp 3>"$STATE/display" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$STATE/xvfb.pid"
  for _ in $(seq 100); do [ -s "$STATE/display" ] && break; sleep 0.1; done
  [ -s "$STATE/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -dc 0-9 <"$STATE/display")"

  setsid wineserver -p </dev/null >/dev/null 2>&1
  if [ ! -f "$PREFIX/system.reg" ]; then
    "$WINE64" wineboot --init </dev/null >/dev/null 2>&1
    # Debian's prefix has no Tahoma with Arabic letters: message boxes would show boxes.
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Arial"; do
      "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
        /d "DejaVu Sans" /f </dev/null >/dev/null 2>&1
    done
  else
    "$WINE64" wineboot </dev/null >/dev/null 2>&1
  fi
  # Addresses handed to the desktop's opener are recorded instead of opened.
  "$WINE64" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
    /d "$ROOT/host/test/record-opener.sh" /f </dev/null >/dev/null 2>&1
  "$WINE64" reg add 'HKCU\Software\Wine\WineBrowser' /v Mailers /t REG_SZ \
    /d "$ROOT/host/test/record-opener.sh" /f </dev/null >/dev/null 2>&1

  cat >"$STATE/env" <<ENV
WINEPREFIX='$PREFIX'
WINEARCH='win64'
WINEDEBUG='-all'
WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
DISPLAY='$DISPLAY'
WINE64='$WINE64'
ZELTA_OPENER_LOG='$STATE/opener.log'

ENV
}

stop_servers() {
  settings
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -f "$STATE/xvfb.pid" ]; then
    kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true
    rm -f "$STATE/xvfb.pid"
  fi
}

case "${1:-}" in
  start) start ;;
  stop) stop_servers; rm -f "$STATE/env" ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
