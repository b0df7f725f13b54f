#!/usr/bin/env bash
# Starts the program on a virtual X server and checks what the desktop sees:
# the window's caption, its class (program name and application title) and
# its client size; then starts it with a page that does not exist, as a file
# manager would ("plumlets %f"), and looks for the message naming it.
# Usage: window_on_x11_test.sh PATH-TO-PLUMLETS
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }
command -v xwininfo >/dev/null || { echo "xwininfo is missing (Debian package x11-utils)"; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  # Waits for a window whose xwininfo line matches $1; prints the line.
  wait_for() {
    for _ in $(seq 100); do
      Line=$(xwininfo -root -tree | grep -- "$1" || true)
      [ -n "$Line" ] && { echo "$Line"; return 0; }
      sleep 0.1
    done
    return 1
  }
  "$1" 2>/dev/null & Program=$!
  Line=$(wait_for "\"Plumlets, by Norvane\"" || true)
  echo "window: ${Line:-none}"
  kill "$Program" 2>/dev/null || true
  wait "$Program" 2>/dev/null || true
  [[ "$Line" == *"(\"plumlets\" \"TARNWICK\")"*" 440x287+"* ]] || exit 1

  "$1" /nonexistent/page.htm 2>/dev/null & Program=$!
  Main=$(wait_for "\"Plumlets, by Norvane\"" || true)
  Message=$(wait_for "\"TARNWICK\": (\"plumlets\"" || true)
  echo "with a missing page: ${Main:-no window}; message: ${Message:-none}"
  kill "$Program" 2>/dev/null || true
  wait "$Program" 2>/dev/null || true
  [ -n "$Main" ] && [ -n "$Message" ]
' bash "$1"
