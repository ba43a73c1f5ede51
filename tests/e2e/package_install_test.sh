#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package made from this build by `make package`: the same bytes when made
# twice, and from two checkouts of the commit made in two folders a while apart, lintian finds no error and no warning in it, its dependencies against what the
# program really links, its files, the hardening of the program, the desktop entry,
# metainfo and both man pages as the desktop's tools read them, and the program installed
# from it into a scratch root, started on the demo input and left running until a signal
# ends it. Also: `cmake --install` right after building only the program (what `make run`
# builds) finds every file, and `make install` / `make uninstall` write and remove exactly
# the files and folders of the manifest, the program stripped.
set -euo pipefail
build=${TRAZAN_BUILD_DIR:?}
src=${TRAZAN_SOURCE_DIR:?}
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
rm -f "$build"/packaging/*.gz "$build"/packaging/fr/*.gz
cmake --build "$build" --target trazan >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  fail "building the program"
}
DESTDIR=$work/direct cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install right after building the program"
}

# `make install` into a scratch root and `make uninstall`: the manifest is every file
# written and every folder made, and then nothing is left, no empty folder either.
make_in_src() { make --no-print-directory -C "$src" BUILD="$build" JOBS=2 "$@"; }
make_in_src install DESTDIR="$work/made" PREFIX=/usr INSTALL_MANIFEST="$work/manifest" >"$work/make.log" 2>&1 || {
  cat "$work/make.log"
  fail "make install"
}
diff <(grep -v '/$' "$work/manifest" | sort) <(find "$work/made" -type f -o -type l | sort) ||
  fail "make install wrote other files than its manifest"
diff <(grep '/$' "$work/manifest" | sort) <(find "$work/made" -mindepth 1 -type d | sed 's|$|/|' | sort) ||
  fail "make install made other folders than its manifest says"
file "$work/made/usr/bin/trazan" | grep -q ', stripped' || fail "make install left the program unstripped"
make_in_src uninstall DESTDIR="$work/made" INSTALL_MANIFEST="$work/manifest" >"$work/make.log" 2>&1 || {
  cat "$work/make.log"
  fail "make uninstall"
}
[ -z "$(find "$work/made" -mindepth 1)" ] || fail "make uninstall left $(find "$work/made" -mindepth 1)"
[ ! -e "$work/manifest" ] || fail "make uninstall kept its manifest"

# Made twice, the generated files made again in between: one package.
mkdir "$work/out"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for round in 1 2; do
  rm -f "$build"/packaging/*.gz "$build"/packaging/fr/*.gz
  make_in_src package >"$work/package.log" 2>&1 || {
    cat "$work/package.log"
    fail "make package"
  }
  mv "$build/trazan_${version}_$(dpkg --print-architecture).deb" "$work/out/made-$round.deb"
  sleep 1.1  # the second round's files are a second younger
done
cmp -s "$work/out/made-1.deb" "$work/out/made-2.deb" ||
  fail "make package twice gave two packages: $(sha256sum "$work"/out/*.deb)"
echo "make package twice: $(sha256sum "$work/out/made-1.deb" | cut -d' ' -f1)"
mv "$work/out/made-1.deb" "$work/out/trazan_${version}.deb"
rm "$work/out/made-2.deb"
deb=$work/out/trazan_${version}.deb

# Two checkouts of the commit, a while apart (each file dated by its checkout), in
# folders of different names, each building the program alone and its package as `make
# package` does: one package. What differs is named by the packages' own checksums.
if commit=$(git -C "$src" rev-parse --verify -q HEAD); then
  for name in a checkout-with-a-longer-name; do
    clone=$work/clones/$name
    git clone -q --no-checkout "$src" "$clone" && git -C "$clone" checkout -q --detach "$commit" ||
      fail "cloning $src at $commit"
    make --no-print-directory -C "$clone" package BUILD=build JOBS="${PACKAGE_JOBS:-4}" \
      CMAKE_ARGS=-DTRAZAN_TESTS=OFF >"$work/clone.log" 2>&1 || {
      cat "$work/clone.log"
      fail "make package in a checkout of $commit"
    }
    mv "$clone/build/trazan_${version}_$(dpkg --print-architecture).deb" "$work/out/$name.deb"
    dpkg-deb -e "$work/out/$name.deb" "$work/out/$name.control"
    rm -rf "$clone"
  done
  cmp -s "$work/out/a.deb" "$work/out/checkout-with-a-longer-name.deb" ||
    fail "two checkouts of $commit gave two packages; files that differ:" \
      "$(diff "$work/out/a.control/md5sums" "$work/out/checkout-with-a-longer-name.control/md5sums" | sed -n 's/^< [0-9a-f]*  //p')"
  echo "make package in two checkouts of $commit: $(sha256sum "$work/out/a.deb" | cut -d' ' -f1)"
else
  echo "$src is no git checkout: no package made from two checkouts of it"
fi
dpkg-deb -I "$deb"

lintian --fail-on error,warning "$deb" 2>"$work/lintian.err" || {
  cat "$work/lintian.err"
  fail "lintian"
}

[ "$(dpkg-deb -f "$deb" Package)" = trazan ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
case ", $(dpkg-deb -f "$deb" Recommends)," in *", qt6-wayland,"*) ;; *) fail "qt6-wayland is not recommended" ;; esac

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
# Qt's dialogs in French come from a package no library of the program's is in.
case ", $depends," in *", qt6-translations-l10n,"* | *", qt6-translations-l10n "*) ;; *) fail "qt6-translations-l10n missing from Depends" ;; esac

id=io.github.trazan.Trazan
for f in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/32x32/apps/$id.png usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/man/man1/trazan.1.gz usr/share/man/fr/man1/trazan.1.gz; do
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
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
# Pedantic too; its one hint is the app id's capital, which the desktop files share.
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.out" 2>&1 || {
  cat "$work/appstream.out"
  fail "appstreamcli"
}
if grep -E '^[EWIP]: ' "$work/appstream.out" | grep -v "^P: $id:[0-9]*: cid-contains-uppercase-letter $id$"; then
  fail "appstreamcli has more to say"
fi
# A release per changelog entry, and the README's pictures with their captions and sizes.
for v in $(sed -n 's/^trazan (\([^)]*\)) .*/\1/p' "$src/packaging/changelog"); do
  grep -q "<release version=\"$v\" date=\"[0-9-]*\">" "$metainfo" || fail "metainfo lacks release $v"
done
pictures=0
while IFS='|' read -r caption picture; do
  pictures=$((pictures + 1))
  grep -A 3 "<caption>$caption</caption>" "$metainfo" | grep -q "/$picture</image>" ||
    fail "metainfo lacks the README's picture $picture ('$caption')"
  size="width=\"$(identify -format %w "$src/$picture")\" height=\"$(identify -format %h "$src/$picture")\""
  grep -q "<image type=\"source\" $size>[^<]*/$picture<" "$metainfo" || fail "metainfo gives $picture another size"
done < <(grep -o '!\[[^]]*\](docs/screenshots/[^)]*)' "$src/README.md" | sed 's/^!\[\(.*\)\](\(.*\))$/\1|\2/')
[ "$pictures" -gt 0 ] && [ "$pictures" -eq "$(grep -c '<screenshot[ >]' "$metainfo")" ] ||
  fail "metainfo's screenshots are not the README's $pictures"

# Both manuals read without a warning, each naming every option, input, variable and key
# that --help names.
"$bin" --help >"$work/help.txt"
names=$(sed -nE 's/^  (--[a-z-]+|[a-z]+|TRAZAN_[A-Z]+|Ctrl\+.)(=|\[|:| ).*/\1/p' "$work/help.txt")
[ "$(wc -w <<<"$names")" -ge 14 ] || fail "--help names too little: $names"
for page in man1 fr/man1; do
  text=$work/$(tr / - <<<"$page").txt
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page/trazan.1.gz" >"$text" 2>"$work/man.err"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "$page: man page warnings"; }
  for name in $names; do
    grep -qF -- "$name" "$text" || fail "the $page page does not name $name"
  done
done
for words in TRAZAN_INPUT 'alsa:NAME' 'Probléme Matérielle' 'Entrée son inaccessible' 'EXIT STATUS'; do
  grep -q -- "$words" "$work/man1.txt" || fail "the man page does not explain $words"
done
for words in 'alsa:NOM' 'RACCOURCIS CLAVIER' 'CODE DE RETOUR' 'Probléme Matérielle' \
  $([ "${TRAZAN_WITH_SNDFILE:-ON}" = OFF ] || echo 'file:CHEMIN'); do
  grep -q -- "$words" "$work/fr-man1.txt" || fail "the French man page does not explain $words"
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
