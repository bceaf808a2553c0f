#!/bin/sh
# A window program without a display: one line on standard error that names the display and
# DISPLAY, and a code other than 0; the same with a DISPLAY that names no server.
program="$1"
for display in "" ":97"; do
  if [ -z "$display" ]; then
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 >/dev/null)
  else
    out=$(env -u WAYLAND_DISPLAY DISPLAY="$display" "$program" 2>&1 >/dev/null)
  fi
  code=$?
  lines=$(printf '%s\n' "$out" | wc -l)
  if [ "$code" -eq 0 ] || [ "$lines" -ne 1 ]; then
    echo "exit $code, $lines lines: $out"; exit 1
  fi
  case "$out" in
    *"display could not be opened"*DISPLAY*) ;;
    *) echo "unexpected: $out"; exit 1 ;;
  esac
done
