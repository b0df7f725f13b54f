#!/usr/bin/env bash
# Tries the Debian package of dist/ on a clean Debian 12, made with
# debootstrap, anew each time, in build-clean-system/ (about a minute, from
# Debian's mirror): apt-get installs it with its dependencies; htm2txt --version,
# man htm2txt and the window under xvfb-run work from the installed files;
# a package of a later version (the same one, its version raised by one)
# upgrades it; apt-get remove leaves none of its files. Run tools/package.sh
# first. Not a step of tools/test.sh: it downloads a whole system.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh debootstrap dpkg-dev
deb=$(ls dist/plumlets_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)
later="${version%.*}.$(( ${version##*.} + 1 ))"
root="$PWD/build-clean-system"

fail() { echo "check-deb-clean-system: $*" >&2; exit 1; }
trap 'umount "$root/dev/pts" "$root/proc" 2>/dev/null || true' EXIT
for mount in "$root/dev/pts" "$root/proc"; do  # left by a run that was killed
  ! mountpoint -q "$mount" || umount "$mount"
done
rm -rf "$root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts"

# The later version: the same package with only its version raised.
rm -rf build-pkg/later && dpkg-deb -R "$deb" build-pkg/later
sed -i "s/^Version: .*/Version: $later/" build-pkg/later/DEBIAN/control
dpkg-deb --root-owner-group -b build-pkg/later "$root/tmp/plumlets_${later}_amd64.deb" >/dev/null
cp "$deb" "$root/tmp/"

chroot "$root" env DEBIAN_FRONTEND=noninteractive version="$version" later="$later" bash -c '
  set -euo pipefail
  fail() { echo "check-deb-clean-system: $*" >&2; exit 1; }
  apt-get update -qq
  apt-get install -y -qq man-db xvfb xauth x11-utils >/dev/null
  apt-get install -y -qq "/tmp/plumlets_${version}_amd64.deb" >/dev/null
  [ "$(htm2txt --version)" = "htm2txt $version" ] || fail "htm2txt --version: $(htm2txt --version)"
  man -P cat htm2txt 2>/dev/null | grep -q "turn web pages into small plain text files" || fail "man htm2txt shows nothing"
  xvfb-run -a bash -c "plumlets 2>/dev/null & p=\$!; for _ in \$(seq 50); do
      xwininfo -root -tree | grep -q \"Plumlets, by Norvane\" && { kill \$p; exit 0; }; sleep 0.2; done
    kill \$p; exit 1" || fail "plumlets shows no window"
  echo "installed $version with its dependencies: htm2txt, man htm2txt and the window work"
  apt-get install -y -qq "/tmp/plumlets_${later}_amd64.deb" >/dev/null
  [ "$(dpkg-query -W -f="\${Version}" plumlets)" = "$later" ] || fail "the upgrade to $later did not take"
  echo "upgraded to $later"
  dpkg -L plumlets >/tmp/ours
  apt-get remove -y -qq plumlets >/dev/null
  # Each file of the package is gone, and each of its folders too unless
  # another package has it (/usr/share/man/man1 and the like).
  while read -r path; do
    if [ "$path" = "/." ]; then
      continue
    elif [ -d "$path" ]; then
      dpkg -S "$path" >/dev/null 2>&1 || fail "apt-get remove left the folder $path"
    elif [ -e "$path" ]; then
      fail "apt-get remove left $path"
    fi
  done </tmp/ours
  [ -z "$(find /var/lib/dpkg/info -name "plumlets*")" ] || fail "dpkg still knows the package"
  echo "removed: nothing of it left"
'
