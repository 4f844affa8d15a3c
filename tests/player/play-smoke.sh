#!/usr/bin/env bash
# The standalone player end to end, on a private Xvfb server and a private JACK server with the dummy driver,
# with a private home: the error lines (no display, a rate the server refuses), the window, sound through the
# effect (a metronome in, the outputs recorded), the master knob dragged down with XTest making it quieter, the
# tape deck opened over what was played, LAST 10 SEC and a part picked on the tape each kept as a take and listed,
# a close request and Ctrl-C each ending with status 0,
# and the turned knob kept in the rig store. Every wait has a deadline.
# Usage: play-smoke.sh K72 PROBE OUT_DIR   (OUT_DIR receives the screenshots and recordings)
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
out="$3"
server="k72play-$$"
source "$(dirname "$0")/../support/player-session.sh"
mkdir -p "$out"
use_home "$work/home"

# ---- no display: one line, status 1, before any server is needed ----
env -u DISPLAY "$k72" play > "$work/nodisplay.out" 2> "$work/nodisplay.err"
rc=$?
[ $rc -ne 0 ] || fail "no display: exit status 0"
[ "$(wc -l < "$work/nodisplay.err")" -eq 1 ] && grep -q 'set DISPLAY' "$work/nodisplay.err" ||
  fail "no display: expected one line naming DISPLAY, got: $(cat "$work/nodisplay.err")"

# ---- two instruments at once: one line, before a display or server is needed ----
env -u DISPLAY "$k72" play --guitar --bass > /dev/null 2> "$work/both.err"
[ $? -ne 0 ] || fail "--guitar --bass: exit status 0"
[ "$(wc -l < "$work/both.err")" -eq 1 ] && grep -q -- '--guitar and --bass' "$work/both.err" ||
  fail "--guitar --bass: expected one line naming both, got: $(cat "$work/both.err")"

# ---- MIDI input for the effect: one line naming the instruments, before a display or server is needed ----
env -u DISPLAY "$k72" play --midi keys > /dev/null 2> "$work/midi.err"
[ $? -ne 0 ] || fail "--midi without an instrument: exit status 0"
[ "$(wc -l < "$work/midi.err")" -eq 1 ] && grep -q -- 'MIDI input is for --guitar and --bass' "$work/midi.err" ||
  fail "--midi without an instrument: expected one line naming the instruments, got: $(cat "$work/midi.err")"

# ---- the servers ----
start_xvfb
start_jack

"$k72" play --list-devices > "$work/list.out" 2>&1 || fail "--list-devices: non-zero status"
grep -q 'audio devices (JACK)' "$work/list.out" || fail "--list-devices does not list JACK: $(cat "$work/list.out")"

# ---- a rate the server refuses: one line naming the rate it takes ----
"$k72" play --rate 44100 > /dev/null 2> "$work/rate.err"
[ $? -ne 0 ] || fail "refused rate: exit status 0"
[ "$(wc -l < "$work/rate.err")" -eq 1 ] && grep -q '48000' "$work/rate.err" ||
  fail "refused rate: expected one line naming 48000, got: $(cat "$work/rate.err")"

# Starts the player in the background; sets $player and $window.
start_player() {  # start_player LOG [OPTIONS…]
  local log="$1"; shift
  set -- "$log" "$@"
  "$k72" play "${@:2}" > "$1" 2> "$1.err" &
  player=$!
  pids+=($player)
  wait_for 30 grep -q '^k72 play: window' "$1" || { fail "no window line: $(cat "$1" "$1.err")"; return 1; }
  window="$(sed -n 's/^k72 play: window \(0x[0-9a-f]*\).*/\1/p' "$1")"
}
# Waits for the player to exit; its status in $rc.
wait_exit() {
  wait_for 15 bash -c "! kill -0 $player 2>/dev/null" || { fail "the player did not exit"; kill "$player"; }
  wait "$player"
  rc=$?
}
level() {  # level NAME: records a second of the outputs, prints its RMS
  rm -f "$out/$1.wav"
  timeout 20 jack_rec -f "$out/$1.wav" -d 1 -b 16 k72:outport\ 0 k72:outport\ 1 > /dev/null 2>&1
  "$probe" rms "$out/$1.wav"
}
click() { "$probe" click "$window" $("$probe" where 810 566 "$1" "$2"); sleep 0.3; }

start_player "$work/play.log" || exit 1
started=$SECONDS
wait_for 10 bash -c "jack_lsp | grep -qx 'k72:outport 1'" || fail "no JACK ports for k72"
jack_metro -n metro -b 240 -f 330 -D 200 -A 0.5 > /dev/null 2>&1 &
pids+=($!)
wait_for 10 bash -c "jack_lsp | grep -qx 'metro:240_bpm'" || fail "no metronome"
jack_connect metro:240_bpm "k72:inport 0" && jack_connect metro:240_bpm "k72:inport 1" || fail "cannot connect"
sleep 0.5
"$probe" shot "$window" "$out/player.png" || fail "no screenshot"
before="$(level before)"
echo "level with the knob as it was: $before"
awk -v v="$before" 'BEGIN { exit !(v > 0.005) }' || fail "no sound through the effect (RMS $before)"

# The master knob, dragged down with the mouse, makes it quieter.
read -r mx my < <("$probe" where 810 566 id master)
"$probe" drag "$window" "$mx" "$my" "$mx" $((my + 300)) || fail "drag failed"
sleep 0.3
after="$(level after)"
echo "level with the master knob down: $after"
awk -v a="$after" -v b="$before" 'BEGIN { exit !(a < 0.5 * b) }' ||
  fail "the knob did not change the sound ($before → $after)"
"$probe" shot "$window" "$out/player-knob.png"

# The tape holds what was played: the deck opens over the faceplate with the played audio on it (look at
# player-tape.png).
"$probe" click "$window" $("$probe" where 810 566 id tape) || fail "cannot click the tape key"
sleep 1
"$probe" shot "$window" "$out/player-tape.png"

# LAST 10 SEC keeps the tape's last ten seconds as a take folder under the private home's Documents/Takes, and
# the tape sheet lists it under RECORDINGS (look at player-kept.png).
takes="$K72_HOME/Documents/Takes"
while [ $((SECONDS - started)) -lt 12 ]; do sleep 0.5; done  # the tape holds more than ten seconds
"$probe" click "$window" $("$probe" where 810 566 tape text "LAST 10 SEC") || fail "cannot click LAST 10 SEC"
kept() { compgen -G "$takes/*/audio.wav" > /dev/null; }
wait_for 10 kept || fail "LAST 10 SEC kept no take in $takes"
sleep 0.5
"$probe" shot "$window" "$out/player-kept.png"
take="$(compgen -G "$takes/*/audio.wav" | head -n1)"
if [ -n "$take" ]; then
  seconds="$("$probe" seconds "$take")"
  echo "the kept take: $(basename "$(dirname "$take")"), $seconds s"
  awk -v s="$seconds" 'BEGIN { exit !(s > 9.9 && s < 10.1) }' || fail "the kept take lasts $seconds s, not 10"
  [ -f "$(dirname "$take")/rig.rig.json" ] || fail "the kept take has no rig"
  # The tape sheet's RECORDINGS list has a row for the take (its id is the take's folder), as the probe lays
  # the faceplate out over the same home; player-kept.png shows the row in the window.
  "$probe" where 810 566 tape id "$(dirname "$take")" > /dev/null 2>&1 ||
    fail "the kept take is not a row of the tape sheet's RECORDINGS list"
fi

# Dragging back on the tape picks a part: the deck goes into review and stays there (nothing puts it back to
# live while the views redraw), so KEEP THIS PART keeps it as a second take (look at player-part.png).
read -r sx sy < <("$probe" where 810 566 tape id strip)
"$probe" drag "$window" $((sx + 300)) "$sy" $((sx - 100)) "$sy" || fail "cannot drag on the tape"
sleep 1
"$probe" shot "$window" "$out/player-part.png"
"$probe" click "$window" $("$probe" where 810 566 tape text "KEEP THIS PART") || fail "cannot click KEEP THIS PART"
count() { [ "$(compgen -G "$takes/*/audio.wav" | wc -l)" -eq 2 ]; }
wait_for 10 count || fail "KEEP THIS PART kept no take after a part was picked (the deck left review?)"
sleep 0.5
"$probe" shot "$window" "$out/player-part-kept.png"

# A close request ends it with status 0, and the turned knob stays in the rig store.
"$probe" close "$window"
wait_exit
[ $rc -eq 0 ] || fail "closing the window: exit status $rc ($(cat "$work/play.log.err"))"
grep -q '^k72 play: stopped' "$work/play.log" || fail "no clean stop after closing"
grep -qs '"k72.current"' "$K72_HOME"/config/*.json || fail "the current rig was not written to the rig store"

# ---- Ctrl-C: status 0 too ----
start_player "$work/play2.log" || exit 1
kill -INT "$player"
wait_exit
[ $rc -eq 0 ] || fail "Ctrl-C: exit status $rc ($(cat "$work/play2.log.err"))"
grep -q 'stopped by signal 2' "$work/play2.log" || fail "no clean stop on Ctrl-C"

# ---- the guitar from JACK MIDI (there is no ALSA sequencer here, or it has no such port): a JACK MIDI sender's
# notes sound; the status row reads the route and latency (look at player-guitar.png). A fresh home, so the
# master knob turned down above is not the stored rig. ----
use_home "$work/home2"
"$probe" notes sender 60 &
pids+=($!)
wait_for 10 bash -c "jack_lsp | grep -qx 'sender:out'" || fail "no JACK MIDI sender"
"$k72" play --list-devices > "$work/list2.out" 2>&1
grep -q 'sender:out (JACK)' "$work/list2.out" || fail "--list-devices does not list JACK MIDI: $(cat "$work/list2.out")"
if start_player "$work/guitar.log" --guitar --midi sender; then
  grep -q 'MIDI from sender:out (JACK)' "$work/guitar.log" ||
    fail "the guitar is not on the sender: $(cat "$work/guitar.log")"
  sleep 1
  "$probe" shot "$window" "$out/player-guitar.png"
  notes="$(level guitar-notes)"
  echo "level of the guitar playing the sender's notes: $notes"
  awk -v v="$notes" 'BEGIN { exit !(v > 0.005) }' || fail "no sound from the JACK MIDI notes (RMS $notes)"
  kill -INT "$player"
  wait_exit
  [ $rc -eq 0 ] || fail "the guitar: exit status $rc ($(cat "$work/guitar.log.err"))"
fi

# ---- the bass opens as the bass (look at player-bass.png: B-4, four strings) ----
if start_player "$work/bass.log" --bass; then
  sleep 1
  "$probe" shot "$window" "$out/player-bass.png"
  kill -INT "$player"
  wait_exit
  [ $rc -eq 0 ] || fail "the bass: exit status $rc ($(cat "$work/bass.log.err"))"
fi

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "the player passed"
