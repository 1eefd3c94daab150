#!/usr/bin/env bash
# The Debian package on this very system: cpack makes it, apt installs it,
# the installed /usr/bin/quorlin opens its window on a private X server,
# and purging the package leaves none of its files behind. Needs root, as
# any installation does; skipped otherwise, or when a Quorlin package is
# already installed (which this test must not replace or remove).
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is needed"; exit 77; }
done
# Builds of other clones on this machine may run this test at the same
# time, on the same system: one at a time, or one would purge the package
# under the other.
exec 9>/run/lock/quorlin-package-test.lock
flock -w 1100 9 || { echo "another package test holds the lock"; exit 1; }
if dpkg-query -W -f='${Status}' quorlin 2>/dev/null | grep -q 'installed'; then
  echo "SKIP: a quorlin package is installed already"
  exit 77
fi
source "$(dirname "$0")/../qt/x11/x11_session.sh"

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -q "$@"; }

work=$(mktemp -d)
installed=no
cleanup() {
  x11_cleanup
  if [ "$installed" = yes ]; then apt_get purge quorlin >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package, made from this build.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(find "$work" -maxdepth 1 -name 'quorlin_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no quorlin_*.deb"; cat "$work/cpack.log"; exit 1; }
echo "package $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = quorlin ] || { echo "wrong package name"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libpng16-16 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library"; exit 1; }
done
# Its files, as the package lists them (folders end in a slash).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
cat "$work/files"
grep -qx /usr/bin/quorlin "$work/files" || { echo "no /usr/bin/quorlin in the package"; exit 1; }
# Debian's rules: a copyright file beside the documentation, man pages gzipped.
grep -qx /usr/share/doc/quorlin/copyright "$work/files" || { echo "no /usr/share/doc/quorlin/copyright"; exit 1; }
if grep -q '^/usr/share/man/.*[0-9]$' "$work/files"; then echo "a man page is not gzipped"; exit 1; fi
if grep -qx /usr/bin/quorlin-cli "$work/files"; then
  grep -qx /usr/share/man/man1/quorlin-cli.1.gz "$work/files" || { echo "no quorlin-cli.1.gz"; exit 1; }
fi

# Installed like any package; apt resolves its dependencies.
installed=yes
apt_get install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
dpkg-query -W -f='${Status}\n' quorlin | grep -q 'install ok installed' || { echo "not installed"; exit 1; }
while read -r file; do
  [ -e "$file" ] || { echo "$file was not installed"; exit 1; }
done <"$work/files"
desktop-file-validate /usr/share/applications/quorlin.desktop

# The installed program starts, from wherever, and opens its window; a
# normal start, even from a shell without XDG_RUNTIME_DIR, prints nothing.
(cd "$work" && unset XDG_RUNTIME_DIR && exec /usr/bin/quorlin) >"$work/quorlin.out" 2>&1 &
quorlin=$!
x11_pids+=("$quorlin")
window=$(x11_wait_window Quorlin)
echo "window $window of /usr/bin/quorlin"
[ "$(readlink "/proc/$quorlin/exe")" = /usr/bin/quorlin ] || { echo "not the installed program"; exit 1; }
xdotool windowfocus --sync "$window"
xdotool key Escape
timeout 10 tail --pid="$quorlin" -f /dev/null || { echo "did not end after Esc"; exit 1; }
status=0
wait "$quorlin" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ ! -s "$work/quorlin.out" ] || { echo "the program printed:"; cat "$work/quorlin.out"; exit 1; }

# Purged, nothing of it is left: no package record, no file, no folder of
# its own.
apt_get purge quorlin >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
installed=no
if dpkg-query -W quorlin >/dev/null 2>&1 && dpkg-query -W -f='${Status}' quorlin | grep -qv 'not-installed'; then
  echo "dpkg still knows quorlin: $(dpkg-query -W -f='${Status}' quorlin)"
  exit 1
fi
left=0
while read -r file; do
  [ -e "$file" ] && { echo "left behind: $file"; left=1; }
done <"$work/files"
[ -e /usr/share/doc/quorlin ] && { echo "left behind: /usr/share/doc/quorlin"; left=1; }
exit "$left"
