#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package made from this build: lintian finds no error and no warning in it,
# its dependencies against what the program really links, its files, the hardening of
# the program, the desktop entry, metainfo and man page as the desktop's tools read them,
# and the program installed from it into a scratch root, started on the demo input and
# left running until a signal ends it. Also: `cmake --install` right after building only
# the program (what `make run` builds) finds every file.
set -euo pipefail
build=${TRAZAN_BUILD_DIR:?}
work=$(mktemp -d /tmp/trazan-package.XXXXXX)
app_pid=
cleanup() {
  local status=$?
  set +e
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What `make run` builds, then an install: the generated files come with the program.
rm -f "$build"/packaging/*.gz
cmake --build "$build" --target trazan >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "building the program"
}
DESTDIR=$work/direct cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install right after building the program"
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$(ls "$work"/out/trazan_*.deb)
dpkg-deb -I "$deb"

lintian --fail-on error,warning "$deb" 2>"$work/lintian.err" || {
  cat "$work/lintian.err"
  fail "lintian"
}

[ "$(dpkg-deb -f "$deb" Package)" = trazan ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)

# Every library the program links belongs to a package the package depends on, and every
# dependency is a package this machine has.
root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin/trazan
[ -x "$bin" ] || fail "no usr/bin/trazan"
owner_of() {  # the package of a library, under its merged-/usr name or the other
  local p o
  for p in "$1" "${1#/usr}" "/usr$1" "$(readlink -f "$1")"; do
    o=$(dpkg -S "$p" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -n "$o" ]; then
      echo "$o"
      return
    fi
  done
}
linked=$(ldd "$bin")
for soname in $(readelf -d "$bin" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  case "$soname" in ld-linux*) continue ;; esac
  lib=$(awk -v s="$soname" '$1 == s && $2 == "=>" { print $3 }' <<<"$linked")
  [ -n "$lib" ] || fail "$soname not found"
  owner=$(owner_of "$lib")
  [ -n "$owner" ] || fail "no package owns $lib"
  case ", $depends," in
    *", $owner "* | *", $owner,"*) ;;
    *) fail "$soname comes from $owner, which Depends ($depends) lacks" ;;
  esac
done
for p in $(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/\|.*//' | tr -d ' '); do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || fail "dependency $p is no package here"
done
case "$depends" in *libqt6widgets6*libqt6gui6* | *libqt6gui6*libqt6widgets6*) ;; *) fail "Qt missing from Depends" ;; esac
case "$depends" in *libasound2*) ;; *) fail "ALSA missing from Depends" ;; esac

id=io.github.trazan.Trazan
for f in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/32x32/apps/$id.png usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/man/man1/trazan.1.gz; do
  [ -s "$root/$f" ] || fail "package lacks $f"
done
file "$root/usr/share/icons/hicolor/32x32/apps/$id.png" | grep -q '32 x 32' || fail "the 32x32 icon is not 32 x 32"
doc=$root/usr/share/doc/trazan
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "the copyright file names another licence"
version=$(dpkg-deb -f "$deb" Version)
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^trazan ($version) " || fail "the changelog's newest entry is not $version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo lacks release $version"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "metainfo lacks the licence"

# Hardened as Debian builds programs: relocations read-only and bound at load, libc's
# fortified functions.
grep -q 'BIND_NOW' <<<"$(readelf -d "$bin")" || fail "the program is not linked with -z now"
grep -q GNU_RELRO <<<"$(readelf -lW "$bin")" || fail "the program has no RELRO"
# Fortifying needs the optimiser, so a Debug build (the sanitizers' pass) has none.
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Debug' "$build/CMakeCache.txt"; then
  grep -q '__[a-z]*printf_chk@' <<<"$(readelf --dyn-syms -W "$bin")" || fail "the program uses no fortified libc function"
fi

desktop-file-validate "$root/usr/share/applications/$id.desktop"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -qx "Exec=trazan" "$root/usr/share/applications/$id.desktop" || fail "desktop entry runs another program"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"

page=$work/trazan.txt
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/trazan.1.gz" >"$page" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man page warnings"; }
for words in TRAZAN_INPUT 'alsa:NAME' demo default 'Probléme Matérielle' 'Entrée son inaccessible'; do
  grep -q -- "$words" "$page" || fail "man page does not explain $words"
done

# The installed program starts on the demo input and keeps running; it ends with status 0
# only through its window, so a signal ends it here.
export QT_QPA_PLATFORM=offscreen TRAZAN_INPUT=demo
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime "$bin" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.err"; fail "the installed program ended"; }
  sleep 0.1
done
grep -E 'AddressSanitizer|runtime error|Could not load|qt.qpa' "$work/app.err" && fail "the installed program complained"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 143 ] || fail "the installed program ended with status $status on SIGTERM"
echo "package $(basename "$deb"): installed and ran"
