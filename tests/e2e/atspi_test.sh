#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program as a screen reader finds it over a live AT-SPI bus: ON pressed, the
# screen's description says what it shows; the Mesures window (Ctrl+M) gives its figures
# as words; in the trigger's window (Ctrl+T) Armer takes a single shot of the demo's
# tone, and the screen then says so; the capability report, opened through the about
# box, reads as its lines in order, then its Ok button; both dialogs closed with their
# buttons; the main window is a frame, its own windows (the measurements', the
# trigger's and the spectrum's) dialogs; the window closed with its close box: status 0.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/pulse.sh"
source "$HERE/atspi.sh"
: "${TRAZAN_BIN:?the program to test}"

x_start || e2e_fail "the X server did not start"
atspi_start
e2e_start_program TRAZAN_INPUT=demo
e2e_wait_window '^Trazan$' "main window"
WID=$WIN

atspi press Trazan ON
# From the readouts' next tick on: the demo's tone on channel A, channel B off at start.
described() {
  DESC=$(atspi description Trazan Ecran)
  [[ $DESC == "Acquisition en cours. 1 ms par division. Voie A : F="[1-9]*"hz, VM= "*", Vm= -"*". Voie B éteinte." ]]
}
e2e_retry 30 described || e2e_fail "the screen is described as: $DESC"
e2e_log "the screen: $DESC"

xdotool windowfocus --sync "$WID" key ctrl+m
atspi window Mesures
# The demo's 440 Hz on A, to the hundredth of a hertz it is written with.
measured() {
  FIGURES=$(atspi description Mesures Mesures)
  [[ $FIGURES == "Fréquence A : 4"[34][0-9].[0-9][0-9]" Hz. "*"Efficace A : "*" V. "* ]]
}
e2e_retry 30 measured || e2e_fail "the Mesures window's figures read: $FIGURES"
e2e_log "Mesures: ${FIGURES:0:80}…"
e2e_wait_window '^Mesures$' "Mesures window"
xdotool windowfocus --sync "$WIN" key Escape
# Closed, it is hidden: the program keeps it for its next opening.
hidden() { ! xdotool search --onlyvisible --name '^Mesures$' >/dev/null; }
e2e_retry 50 hidden || e2e_fail "Escape did not close the Mesures window"

xdotool windowfocus --sync "$WID" key ctrl+t
atspi window "Déclenchement"
atspi press "Déclenchement" Armer
shot() {
  DESC=$(atspi description Trazan Ecran)
  [[ $DESC == "Acquisition arrêtée. 1 ms par division. Déclenchement Monocoup : déclenché. Voie A : F="* ]]
}
e2e_retry 30 shot || e2e_fail "after Armer the screen is described as: $DESC"
e2e_log "the single shot: $DESC"

atspi press Trazan Info
atspi press "Trazan view" Config
atspi window "Capacitée materielle"
atspi texts "Capacitée materielle" >"$E2E_DIR/lines"
{
  printf '%s\n' "ID Fabricant du gestionnaire :  0 " "ID Produit :  0 " "Version du gestionnaire :  1 . 0 " \
    "Nom Produit : Générateur de démonstration" "Formats wave reconnus en acquisition : "
  for rate in "11,025 kHz" "22,05  kHz" "44,1   kHz"; do
    printf '    %s, %s\n' "$rate" "Mono,    8 bits" "$rate" "Stéréo,  8 bits" "$rate" "Mono,   16 bits" \
      "$rate" "Stéréo, 16 bits"
  done
  printf '%s\n' "Nombre de canaux :  2"
} >"$E2E_DIR/expected"
diff "$E2E_DIR/expected" "$E2E_DIR/lines" >&2 || e2e_fail "the report reads otherwise over AT-SPI"
atspi children "Capacitée materielle" | tail -n 1 | grep -qx 'push button: Ok' ||
  e2e_fail "the report's last child is not its Ok button"
e2e_log "the report reads as its $(wc -l <"$E2E_DIR/lines") lines, then Ok"

atspi press "Capacitée materielle" Ok
atspi gone "Capacitée materielle"
atspi press "Trazan view" OK
atspi gone "Trazan view"

[ "$(atspi role Trazan)" = frame ] || e2e_fail "the main window is a '$(atspi role Trazan)'"
xdotool windowfocus --sync "$WID" key ctrl+f
atspi window Spectre
xdotool windowfocus --sync "$WID" key ctrl+m
atspi window Mesures
for own in Spectre "Déclenchement" Mesures; do
  [ "$(atspi role "$own")" = dialog ] || e2e_fail "the window $own is a '$(atspi role "$own")', not a dialog"
done
e2e_log "roles: the main window a frame, the spectrum, trigger and Mesures windows dialogs"
x_close "$WID"
e2e_expect_exit 0
e2e_log passed
