#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Usage: tools/need-packages.sh PACKAGE...
# A PACKAGE:i386 adds the i386 architecture first when it is missing.
set -euo pipefail
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [[ " $* " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
# Another apt or dpkg at work (an upgrade, another build's install) holds the
# lock: wait for it, up to PLUMLETS_APT_WAIT seconds (default 10 minutes),
# rather than fail.
wait_for_lock=(-o "DPkg::Lock::Timeout=${PLUMLETS_APT_WAIT:-600}")
$SUDO apt-get "${wait_for_lock[@]}" update -qq
$SUDO apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
