#!/usr/bin/env bash
# Runs a Windows program under the test Wine environment: run-wine.sh <program> [args...].
# The environment (prefix, display, wineserver) is started by tools/test-env/wine.sh.
set -euo pipefail
env_file="${ZELTA_WINE_ENV:-$(dirname "$0")/../../build/wine/env}"
if [ ! -f "$env_file" ]; then
  echo "no Wine environment ($env_file): run tools/test-env/wine.sh start first" >&2
  exit 1
fi
set -a
# shellcheck disable=SC1090
. "$env_file"
set +a
exec "$WINE64" "$@"
