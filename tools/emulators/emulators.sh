#!/usr/bin/env bash
# Starts and stops the local cloud emulators that the page's emulator mode talks to:
#   - the Firebase Authentication emulator of the firebase-tools package (plain Node),
#   - Google's Cloud Firestore emulator (Java), loaded with the repository's firestore.rules.
# Ports and the project come from page/src/config.json. Each emulator is polled on its port
# until it listens, and stopped by the id of the process that listens on that port.
#
#   tools/emulators/emulators.sh start    # start whatever is not already listening
#   tools/emulators/emulators.sh stop     # stop what this script started
#   tools/emulators/emulators.sh status
#
# For the page, set the local-storage key "zelta.emulator" to "1" and reload.
# Environment: ZELTA_EMU_STATE (folder for pid files and logs, default build/emulators),
# ZELTA_FIRESTORE_JAR (the emulator's jar, default: found through dpkg), JAVA (default java),
# ZELTA_EMU_WAIT (seconds to wait for each port, default 180).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"

STATE="${ZELTA_EMU_STATE:-$ROOT/build/emulators}"
WAIT="${ZELTA_EMU_WAIT:-180}"
setting() { node -e 'const c=require(process.argv[1]).emulator;console.log(c[process.argv[2]])' "$ROOT/page/src/config.json" "$1"; }
HOST="$(setting host)"
PROJECT="$(setting projectId)"
AUTH_PORT="$(setting authPort)"
FS_PORT="$(setting firestorePort)"

# Id of the process listening on a TCP port, or nothing.
listener() {
  ss -Hltnp "sport = :$1" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n1 | cut -d= -f2 || true
}

firestore_jar() {
  if [ -n "${ZELTA_FIRESTORE_JAR:-}" ]; then echo "$ZELTA_FIRESTORE_JAR"; return; fi
  dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep '/cloud-firestore-emulator\.jar$' | head -n1
}

# Starts a command in its own session unless the port is served already; prints its pid.
spawn() { # name port command...
  local name="$1" port="$2"; shift 2
  local pid
  pid="$(listener "$port")"
  if [ -n "$pid" ]; then
    echo "$name: port $port already served by process $pid; leaving it as it is" >&2
    return 0
  fi
  setsid "$@" >"$STATE/$name.log" 2>&1 </dev/null &
  echo $!
}

# Polls the port until it listens; records the listening process for stop.
await_port() { # name port started-pid
  local name="$1" port="$2" started="$3" waited=0 pid
  [ -n "$started" ] || return 0
  until pid="$(listener "$port")" && [ -n "$pid" ]; do
    if ! kill -0 "$started" 2>/dev/null; then
      echo "$name: exited before listening on port $port; its log:" >&2
      tail -n 30 "$STATE/$name.log" >&2 || true
      return 1
    fi
    if [ "$waited" -ge $((WAIT * 4)) ]; then
      echo "$name: not listening on port $port after ${WAIT}s" >&2
      kill -TERM -- "-$started" 2>/dev/null || true
      return 1
    fi
    sleep 0.25
    waited=$((waited + 1))
  done
  echo "$pid $port" >"$STATE/$name.pid"
  echo "$name: listening on $HOST:$port (process $pid)"
}

start() {
  mkdir -p "$STATE"
  local jar fs_pid auth_pid rc=0
  jar="$(firestore_jar)"
  if [ -z "$jar" ] || [ ! -f "$jar" ]; then
    echo "firestore: emulator jar not found (install google-cloud-cli-firestore-emulator or set ZELTA_FIRESTORE_JAR)" >&2
    return 1
  fi
  fs_pid="$(spawn firestore "$FS_PORT" "${JAVA:-java}" -Duser.language=en -cp "$jar" \
    com.google.cloud.datastore.emulator.firestore.CloudFirestore \
    --host="$HOST" --port="$FS_PORT" --project_id="$PROJECT" --rules="$ROOT/firestore.rules")"
  auth_pid="$(ZELTA_AUTH_HOST="$HOST" ZELTA_AUTH_PORT="$AUTH_PORT" ZELTA_EMU_PROJECT="$PROJECT" \
    spawn auth "$AUTH_PORT" node "$ROOT/tools/emulators/auth-emulator.js")"
  await_port firestore "$FS_PORT" "$fs_pid" || rc=1
  await_port auth "$AUTH_PORT" "$auth_pid" || rc=1
  return $rc
}

stop_one() { # name
  local file="$STATE/$1.pid"
  [ -f "$file" ] || return 0
  local pid port now
  read -r pid port <"$file"
  now="$(listener "$port")"
  if [ -n "$now" ] && [ "$now" = "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 40); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.25
    done
    kill -KILL "$pid" 2>/dev/null || true
    echo "$1: stopped process $pid"
  fi
  rm -f "$file"
}

stop() {
  stop_one auth
  stop_one firestore
}

status() {
  local rc=0 pid
  for pair in "auth:$AUTH_PORT" "firestore:$FS_PORT"; do
    pid="$(listener "${pair#*:}")"
    if [ -n "$pid" ]; then echo "${pair%%:*}: listening on port ${pair#*:} (process $pid)"
    else echo "${pair%%:*}: not running"; rc=1; fi
  done
  return $rc
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
