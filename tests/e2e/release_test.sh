#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A release is packaging/changelog's newest entry, and everything that names one agrees
# with the changelog: entries dpkg reads, each version above the one before it and dated
# no earlier; the program's --version, both man pages' version and date, the build's
# version, and the metainfo's <release> list, which is the changelog's entries, newest
# first, with their dates.
set -euo pipefail
build=${TRAZAN_BUILD_DIR:?} src=${TRAZAN_SOURCE_DIR:?}
: "${TRAZAN_BIN:?the program to test}"
changelog=$src/packaging/changelog
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# "VERSION DATE" per entry, newest first, as dpkg reads them.
entries=$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 2>&1 |
  awk '/^Version: / { v = $2 } /^Date: / { sub(/^Date: /, ""); print v "|" $0 }') ||
  fail "dpkg-parsechangelog: $entries"
[ -n "$entries" ] || fail "no entry in $changelog"
releases=()
newer= newer_day=
while IFS='|' read -r version when; do
  day=$(date -u -d "$when" +%F) || fail "$version: no date in '$when'"
  if [ -n "$newer" ]; then
    dpkg --compare-versions "$version" lt "$newer" || fail "$version is listed below $newer but is not older"
    [[ ! "$day" > "$newer_day" ]] || fail "$version ($day) is dated after $newer ($newer_day)"
  fi
  releases+=("$version $day")
  newer=$version newer_day=$day
done <<<"$entries"
read -r newest newest_day <<<"${releases[0]}"

[ "$("$TRAZAN_BIN" --version)" = "trazan $newest" ] || fail "--version says '$("$TRAZAN_BIN" --version)', not trazan $newest"
built=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$built" = "$newest" ] || fail "the build is version $built, the changelog's newest entry $newest"
for page in "$build/packaging/trazan.1" "$build/packaging/fr/trazan.1"; do
  grep -qx "\.TH TRAZAN 1 $newest_day \"Trazan $newest\" .*" "$page" ||
    fail "$page: $(grep '^\.TH' "$page") is not $newest of $newest_day"
done

metainfo=$build/packaging/io.github.trazan.Trazan.metainfo.xml
listed=$(python3 - "$metainfo" <<'EOF'
import sys
import xml.etree.ElementTree as ET
for r in ET.parse(sys.argv[1]).getroot().iterfind("releases/release"):
    print(r.get("version"), r.get("date"), len(r.findall("description/ul/li")))
EOF
)
i=0
while read -r version day items; do
  [ "$i" -lt "${#releases[@]}" ] || fail "the metainfo has a release $version that no changelog entry has"
  [ "$version $day" = "${releases[$i]}" ] || fail "the metainfo's release $((i + 1)) is $version of $day, the changelog's ${releases[$i]}"
  [ "$items" -gt 0 ] || fail "the metainfo's release $version says nothing"
  i=$((i + 1))
done <<<"$listed"
[ "$i" -eq "${#releases[@]}" ] || fail "the metainfo lists $i releases, the changelog ${#releases[@]}"
echo "release $newest of $newest_day: ${#releases[@]} releases agree"
