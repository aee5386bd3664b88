#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and ends the server afterwards. Xvfb picks a
# free display itself (-displayfd), so runs that start at the same moment (the sanitizer and
# release tests side by side) never race for one. GRAVLIN_TEST_DISPLAY tells the tests that the
# display is theirs.
#   tools/with-xvfb.sh <command> [args...]
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/gravlin-xvfb.XXXXXX")
server=
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
# The number arrives once the server takes clients.
for _ in $(seq 1 600); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "with-xvfb: Xvfb gave no display" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$dir/display")"
export GRAVLIN_TEST_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
