#!/usr/bin/env bash
# Readies cmd under Wine for the batch file tests: a Simplified Chinese
# locale (so that cmd reads batch files in code page 936 and Wine maps file
# names as UTF-8), a prefix, and a Wine server that stays up until
# cleanup.sh stops it. Usage: setup.sh STATE_FOLDER
set -euo pipefail
state="$1"
mkdir -p "$state"
source "$(dirname "$0")/environment.sh" "$state"

if [ ! -e "$LOCPATH/zh_CN.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$LOCPATH"
  # localedef warns about details of the locale source and may exit non-zero
  # for that alone; what counts is the compiled locale.
  localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8" >/dev/null 2>&1 || true
  [ -e "$LOCPATH/zh_CN.UTF-8/LC_CTYPE" ] || { echo "cannot compile the zh_CN.UTF-8 locale" >&2; exit 1; }
fi

# The server stays up for the whole run. One left by an earlier run may be
# on its way out (`wineserver -k` gives up waiting for it after a while):
# new processes it takes in are killed without a word, so it goes first,
# and the new server must start. The first run creates the prefix, which
# takes a while. Wine's helper processes inherit the descriptors of whoever
# starts them: give them none worth holding.
# A step that fails shows its exit status and what it printed.
log="$state/setup.log"
step() {
  local status=0
  "$@" </dev/null >"$log" 2>&1 || status=$?
  if ((status)); then
    echo "$* ended with exit status $status; its output:" >&2
    if [ -s "$log" ]; then cat "$log" >&2; else echo "(nothing)" >&2; fi
    exit 1
  fi
}
"$(dirname "$0")/cleanup.sh" "$state"
mkdir -p "$WINEPREFIX"  # the server runs in it; wineboot fills an empty one
step timeout -k 10 60 wineserver -p
wine="$(dirname "$0")/wine.sh"
step timeout -k 10 600 "$wine" wineboot
step timeout -k 10 120 "$wine" cmd /c echo ready
[ "$(tr -d '\r' <"$log")" = ready ] || { echo "cmd under Wine answered: $(cat "$log")" >&2; exit 1; }
