#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers include downwards only: the platform layer (widgets and wave input) knows
# nothing of the program above it, and the instrument's drawing and measuring and the
# spectrum's computations know no Qt.
root=${1:?source folder}
cd "$root" || exit 1
status=0
offence() {
  echo "$1"
  status=1
}
while IFS= read -r line; do
  offence "platform includes the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*"(app|capture|scope|spectrum|dialogs)/' platform)
while IFS= read -r line; do
  offence "scope includes Qt: $line"
done < <(grep -rnE '^\s*#\s*include\s*<Q' scope)
while IFS= read -r line; do
  offence "spectrum includes Qt or the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*(<Q|"(app|capture|scope|dialogs)/)' spectrum)
[ "$status" -eq 0 ] && echo "layers include downwards only"
exit "$status"
