#!/usr/bin/env bash
# Builds the program natively and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake libgtest-dev qt6-base-dev libcli11-dev zlib1g-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$PLUMLETS_JOBS" --target plumlets
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The program is built (build/ui/plumlets), but this machine has no display to show its window on."
  echo "To start it on a virtual display instead, use xvfb-run (Debian package xvfb):"
  echo "    xvfb-run -a build/ui/plumlets"
  exit 1
fi
exec build/ui/plumlets
