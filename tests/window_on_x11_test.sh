#!/usr/bin/env bash
# Starts the program on a virtual X server and checks what the desktop sees:
# the window's caption, its class (program name and application title) and
# its client size.
# Usage: window_on_x11_test.sh PATH-TO-PLUMLETS
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }
command -v xwininfo >/dev/null || { echo "xwininfo is missing (Debian package x11-utils)"; exit 1; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" 2>/dev/null & Program=$!
  Line=""
  for _ in $(seq 100); do
    Line=$(xwininfo -root -tree | grep "\"Plumlets, by Norvane\"" || true)
    [ -n "$Line" ] && break
    sleep 0.1
  done
  echo "window: ${Line:-none}"
  kill "$Program" 2>/dev/null || true
  wait "$Program" 2>/dev/null || true
  [[ "$Line" == *"(\"plumlets\" \"TARNWICK\")"*" 440x287+"* ]]
' bash "$1"
