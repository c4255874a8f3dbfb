#!/usr/bin/env bash
# Runs one test with the sanitizers' reports going to a folder named after
# the test, each report file named after the program whose process wrote
# it (report.PROGRAM.PID), so that a report leads straight to its test.
# Usage: sanitized_test.sh [--name NAME] COMMAND [ARG...]. The name is NAME,
# or the GoogleTest case a --gtest_filter argument selects, or the
# command's own name. TRELVO_SANITIZER_LOGS is where the folders go; without
# it the command runs as it is.
set -euo pipefail
name=""
if [[ "${1:-}" == --name ]]; then
  name="$2"
  shift 2
fi
if [[ -z "$name" ]]; then
  for arg in "$@"; do
    [[ "$arg" == --gtest_filter=* ]] && name="${arg#--gtest_filter=}"
  done
fi
[[ -n "$name" ]] || name="$(basename "$1")"
if [[ -n "${TRELVO_SANITIZER_LOGS:-}" ]]; then
  # A name is one path component, whatever a test calls itself.
  folder="$TRELVO_SANITIZER_LOGS/${name//\//_}"
  mkdir -p "$folder"
  # The last setting of an option wins: these follow the runner's own.
  here="log_path=$folder/report:log_exe_name=1"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$here"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}$here"
  export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}$here"
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$here"
fi
exec "$@"
