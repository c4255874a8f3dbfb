#!/usr/bin/env bash
# Stops the Wine server (and with it every Wine process) of the batch file
# tests. Usage: cleanup.sh STATE_FOLDER
source "$(dirname "$0")/environment.sh" "$1"
timeout -k 5 60 wineserver -k </dev/null >/dev/null 2>&1 || true
