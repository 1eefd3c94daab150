#!/usr/bin/env bash
# Builds the Windows program on Debian: installs what is missing, builds
# zlib, libpng, libjpeg-turbo, pixman, libdeflate and GoogleTest for Windows
# from Debian's own source packages, then cross-builds Quorlin and its tests
# with MinGW-w64 into build-windows/. A rerun reuses the finished library
# builds and only rebuilds what changed.
# Usage: scripts/build-windows.sh [CMAKE_ARGS...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${QUORLIN_WINDOWS_BUILD:-"$root/build-windows"}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$out/deps"          # sources, their builds, our apt state
prefix="$deps/prefix"     # the installed Windows libraries
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix="$deps/prefix"

log() { echo "build-windows: $*" >&2; }

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix            # the cross compiler, posix threads
  nasm                                  # libjpeg-turbo's SIMD code
  dpkg-dev                              # dpkg-source unpacks the sources
  make pkg-config                       # pixman's build; finding it
  debian-archive-keyring                # checks the source lists
  wine wine64                           # runs the Windows tests
  xvfb xauth                            # a private display for Wine
  fonts-wqy-microhei                    # Chinese captions under Wine
  python3                               # makes the Windows icon file
)
source "$root/scripts/install_packages.sh"
install_missing_packages "${packages[@]}"

# --- Debian's sources, through an apt configuration of our own -------------
# apt reads only the files named here, so the system's lists and settings
# stay untouched and need no deb-src line.
apt_dir="$deps/apt"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)
apt_ready=false
prepare_apt() {
  $apt_ready && return
  mkdir -p "$apt_dir"/{sources.list.d,preferences.d,lists/partial,cache/archives/partial}
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  log "reading Debian's source lists"
  apt-get "${apt_opts[@]}" update -qq
  apt_ready=true
}

# Unpacks the newest source version of a package that downloads into
# $deps/src/<package> and prints the version used. The newest listed version
# is not always on the mirror yet (a security update's files can answer 404
# for a while), so older listed versions are tried in turn. Should no
# version download whole, but the upstream tarball of one did, that is
# used as it is, without Debian's packaging changes, and the log says so.
fetch_source() {
  local package=$1 version versions upstream_only=""
  versions=$(apt-cache "${apt_opts[@]}" showsrc "$package" |
    sed -n 's/^Version: //p' | sort -u | sort -r -V)
  [ -n "$versions" ] || { log "no source package $package"; return 1; }
  local work="$deps/src/$package.download"
  for version in $versions; do
    rm -rf "$work" && mkdir -p "$work"
    if (cd "$work" && apt-get "${apt_opts[@]}" source -qq "$package=$version" >"$work.log" 2>&1); then
      local unpacked
      unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      rm -rf "$deps/src/$package"
      mv "$unpacked" "$deps/src/$package"
      rm -rf "$work"
      echo "$version"
      return 0
    fi
    log "$package $version did not download ($(grep -m1 -o '[0-9][0-9][0-9] .*' "$work.log" || echo failed)); trying an older version"
    if [ -z "$upstream_only" ] && compgen -G "$work/*.orig.tar.*" >/dev/null; then
      upstream_only=$version
      rm -rf "$work.upstream" && mv "$work" "$work.upstream"
    fi
  done
  if [ -n "$upstream_only" ]; then
    log "using the upstream source of $package $upstream_only without Debian's changes"
    local tarball
    tarball=$(compgen -G "$work.upstream/*.orig.tar.*" | head -n 1)
    rm -rf "$deps/src/$package" && mkdir -p "$deps/src/$package"
    tar -xf "$tarball" -C "$deps/src/$package" --strip-components=1
    rm -rf "$work" "$work.upstream"
    echo "$upstream_only (upstream source only)"
    return 0
  fi
  log "no version of $package downloaded; see $work.log"
  return 1
}

# Fetches, builds and installs one library into $prefix, unless an earlier
# run finished it. `builder` and its arguments build and install it from
# $dep_src in $dep_build.
build_dependency() {
  local package=$1
  shift
  local stamp="$deps/stamps/$package"
  if [ -f "$stamp" ]; then
    log "using $package $(cat "$stamp") (built before)"
    return
  fi
  prepare_apt
  local version
  version=$(fetch_source "$package")
  log "building $package $version"
  local started=$SECONDS
  dep_src="$deps/src/$package"
  dep_build="$deps/build/$package"
  rm -rf "$dep_build" && mkdir -p "$dep_build"
  "$@"
  mkdir -p "$deps/stamps"
  echo "$version" >"$stamp"
  log "built $package in $((SECONDS - started)) s"
}

# The library's own CMake build with our toolchain; builds `target` and
# installs with `install_with` ("cmake_install" or a function of ours for a
# library whose install rules do not fit a static build). Further arguments
# go to the library's configure.
with_cmake() {
  local target=$1 install_with=$2
  shift 2
  cmake -S "$dep_src" -B "$dep_build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQUORLIN_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    "$@" >"$dep_build.configure.log" 2>&1 || { cat "$dep_build.configure.log" >&2; return 1; }
  cmake --build "$dep_build" --target "$target" >"$dep_build.build.log" 2>&1 ||
    { tail -n 50 "$dep_build.build.log" >&2; return 1; }
  $install_with "$dep_build" >/dev/null
}
cmake_install() { cmake --install "$1"; }

# pixman has no CMake build; Debian builds it with its configure script,
# and so do we, with the same cross compiler and only the library itself.
with_pixman_configure() {
  (cd "$dep_build" && "$dep_src/configure" --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 --prefix="$prefix" \
    --disable-shared --enable-static --disable-gtk --disable-libpng --disable-openmp) \
    >"$dep_build.configure.log" 2>&1 || { tail -n 30 "$dep_build.configure.log" >&2; return 1; }
  { make -C "$dep_build/pixman" -j"$(nproc)" && make -C "$dep_build/pixman" install &&
    make -C "$dep_build" install-pkgconfigDATA; } >"$dep_build.build.log" 2>&1 ||
    { tail -n 50 "$dep_build.build.log" >&2; return 1; }
}

# zlib's build always makes its DLL too, whose resource file Debian's
# source leaves out; only the static library is built and installed.
install_zlib() {
  local build=$1
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$deps/src/zlib/zlib.h" "$build/zconf.h" "$prefix/include/"
  cp "$build/libzlibstatic.a" "$prefix/lib/"
}

# libdeflate's Makefile builds the static library with the cross compiler
# it is given, in its own tree; only the library and its header are needed.
with_libdeflate_make() {
  cp -a "$dep_src/." "$dep_build/"
  make -C "$dep_build" -j"$(nproc)" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    CFLAGS=-O2 libdeflatestatic.lib >"$dep_build.build.log" 2>&1 ||
    { tail -n 50 "$dep_build.build.log" >&2; return 1; }
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$dep_src/libdeflate.h" "$prefix/include/"
  cp "$dep_build/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\([^"]*\)".*/\1/p' "$dep_src/libdeflate.h")
  printf '%s\n' "prefix=$prefix" "Name: libdeflate" "Description: DEFLATE compression and checksums" \
    "Version: $version" "Libs: -L\${prefix}/lib -ldeflate" "Cflags: -I\${prefix}/include" \
    >"$prefix/lib/pkgconfig/libdeflate.pc"
}

mkdir -p "$deps/src" "$deps/build"
build_dependency zlib with_cmake zlibstatic install_zlib
build_dependency libpng1.6 with_cmake all cmake_install \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_dependency libjpeg-turbo with_cmake all cmake_install \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
build_dependency googletest with_cmake all cmake_install -Dgtest_disable_pthreads=ON
build_dependency pixman with_pixman_configure
build_dependency libdeflate with_libdeflate_make
for package in zlib libpng1.6 libjpeg-turbo googletest pixman libdeflate; do
  echo "$package $(cat "$deps/stamps/$package")"
done >"$deps/versions.txt"
log "Windows libraries: $(paste -sd ',' "$deps/versions.txt" | sed 's/,/, /g')"

# --- Quorlin itself ---------------------------------------------------------
# Release: the program that is handed out carries no debug information, and
# the build is quicker without it.
if [ ! -f "$out/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$out" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQUORLIN_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    "$@"
fi
# The tests' Wine prefix takes half a minute to make the first time, mostly
# waiting; it is made while the compiler works.
"$out/wine-run" --prepare &
prefix_job=$!
started=$SECONDS
build_status=0
cmake --build "$out" || build_status=$?
wait "$prefix_job" || log "the Wine prefix could not be made; the Windows tests will try again"
if [ "$build_status" -ne 0 ]; then exit "$build_status"; fi
log "built Quorlin for Windows in $((SECONDS - started)) s"
if [ -f "$out/quorlin.exe" ]; then
  log "the program: $out/quorlin.exe"
fi
if [ -f "$out/quorlin-cli.exe" ]; then
  log "the command line: $out/quorlin-cli.exe"
fi
for zip in "$out"/quorlin-*-windows-x64.zip; do
  if [ -f "$zip" ]; then log "to hand out: $zip"; fi
done
