#!/usr/bin/env bash
# Installs what the tests need, builds everything into build/ and runs every suite through ctest.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

# Services the suites share (a Wine server, ...) are started here, outside ctest, and stopped
# when the run ends: each tools/test-env/*.sh takes "start" or "stop".
hooks=(tools/test-env/*.sh)
stop_env() {
  for h in "${hooks[@]}"; do [ -x "$h" ] && "$h" stop </dev/null >/dev/null 2>&1 || true; done
}
trap stop_env EXIT
for h in "${hooks[@]}"; do
  if [ -x "$h" ]; then "$h" start </dev/null; fi
done

ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
