#!/usr/bin/env bash
# Builds and runs every test of the project. Each step installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/test-native.sh
tools/test-sanitizers.sh
tools/test-fuzz.sh
tools/test-windows.sh
tools/test-packages.sh
