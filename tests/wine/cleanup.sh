#!/usr/bin/env bash
# Stops the Wine server (and with it every Wine process) of the batch file
# tests and waits until it is gone. Usage: cleanup.sh STATE_FOLDER
source "$(dirname "$0")/environment.sh" "$1"
timeout -k 5 60 wineserver -k </dev/null >/dev/null 2>&1 || true
# -k stops waiting after a while; the next run must not meet this server.
timeout -k 5 60 wineserver -w </dev/null >/dev/null 2>&1 || true
