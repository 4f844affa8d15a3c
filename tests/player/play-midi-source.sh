#!/usr/bin/env bash
# The guitar player's JACK MIDI source going away mid-chord and coming back, on a private Xvfb server and a
# private JACK server with the dummy driver: a sender holds a chord and is killed; what it held is let go (the
# sound falls as a released chord does, the lamp's green goes out) and one line says the source went. The sender
# starts again under its name: the player takes it again, says so, and a new chord sounds. Every wait has a
# deadline. Usage: play-midi-source.sh K72 PROBE OUT_DIR   (OUT_DIR receives the screenshots)
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
out="$3"
# Waits to the millisecond: bash's $SECONDS would cut a wait short by up to 1 s.
server="k72midi-$$" cleanup_signal=KILL wait_precise=1
source "$(dirname "$0")/../support/player-session.sh"
mkdir -p "$out"
use_home "$work/home"

start_xvfb
# Synchronous: each cycle waits for every client, so a client starved by a loaded machine makes the cycle late
# rather than losing the MIDI it sends in it.
start_jack --sync

start_sender() {
  "$probe" chord keys &
  sender=$!
  pids+=($sender)
  wait_for 10 bash -c "jack_lsp | grep -qx 'keys:out'" || fail "no JACK MIDI sender"
}
shot() {  # shot NAME: a screenshot; prints how many of its pixels are the lamp's green
  "$probe" shot "$window" "$out/$1.png" && "$probe" green "$out/$1.png"
}
lamp() {  # lamp NAME -gt|-eq: screenshots until the lamp's green pixels are more than none or none (at most 5 s)
  local until=$(($(now_ms) + 5000))
  while green="$(shot "$1")"; ! [ "${green:-x}" "$2" 0 ] 2> /dev/null && [ "$(now_ms)" -lt $until ]; do
    sleep 0.2
  done
  echo "${green:-?}"
}
lines() { grep -c "$1" "$work/play.log.err"; }

# The player takes the first port there is (no --midi), the sender's; it has struck nothing yet.
start_sender
"$k72" play --guitar > "$work/play.log" 2> "$work/play.log.err" &
player=$!
pids+=($player)
wait_for 30 grep -q '^k72 play: window' "$work/play.log" || { fail "no window line: $(cat "$work/play.log"*)"; exit 1; }
window="$(sed -n 's/^k72 play: window \(0x[0-9a-f]*\).*/\1/p' "$work/play.log")"
grep -q 'MIDI from keys:out (JACK)' "$work/play.log" || fail "the guitar is not on the sender: $(cat "$work/play.log")"
held="$(lamp midi-source-held -gt)"
echo "the lamp's green pixels while the chord is held: $held"
[ "${held:-0}" -gt 0 ] || fail "the lamp is not green while the chord is held"

# How the chord falls when its keys are let go, then how it falls when the sender is killed holding it.
fall() {  # fall NAME USR1|KILL: records while the sender, once its chord sounds, gets the signal; sets $level, $fell
  "$probe" fall keys:out 2 12 "$sender" "$2" > "$work/$1.out" 2>&1 &
  local recorder=$!
  pids+=($recorder)
  wait "$recorder" || fail "$1: the recorder failed: $(cat "$work/$1.out")"
  level=-1 fell=-1
  read -r _ level _ fell _ < <(grep '^level' "$work/$1.out")
  echo "$1: level ${level:-?} before, fell 12 dB in ${fell:-?} s"
  awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.01) }' || fail "$1: no chord sounded before: $(cat "$work/$1.out")"
}
fall let-go USR1
released="$fell"
awk -v f="$released" 'BEGIN { exit !(f >= 0 && f < 1) }' || fail "the chord let go does not fall: $released"
kill -USR1 "$sender"  # struck again: the recorder waits for it to sound before it kills the sender
fall killed KILL
# Let go within 0.1 s of the kill: it falls as the chord let go does, within a tenth of a second more (a released
# string loses 12 dB in a few hundredths of a second); a chord held on takes seconds.
awk -v f="$fell" -v r="$released" 'BEGIN { exit !(f >= 0 && f <= r + 0.1) }' ||
  fail "the killed sender's chord was not let go within 0.1 s (fell in $fell s, let go in $released s)"
wait_for 2 bash -c "[ \$(grep -c 'went away' '$work/play.log.err') -ge 1 ]" || fail "no line says the source went"
gone="$(lamp midi-source-gone -eq)"
echo "the lamp's green pixels once the sender is gone: $gone"
[ "${gone:-1}" -eq 0 ] || fail "the lamp stays green after the source went"

# Started again under its name: taken again within 2 s, and its new chord sounds (the sender strikes it once the
# player listens), well above what a chord left ringing since before would still sound.
start_sender
wait_for 2 grep -q 'keys:out (JACK) is back' "$work/play.log.err" || fail "the source was not taken again"
rm -f "$out/midi-source-again.wav"
timeout 20 jack_rec -f "$out/midi-source-again.wav" -d 1 -b 16 k72:outport\ 0 k72:outport\ 1 > /dev/null 2>&1
level="$("$probe" rms "$out/midi-source-again.wav")"
echo "the new chord's level: $level"
awk -v v="$level" 'BEGIN { exit !(v > 0.04) }' || fail "the new chord does not sound (RMS $level)"
again="$(lamp midi-source-again -gt)"
echo "the lamp's green pixels with the new chord: $again"
[ "${again:-0}" -gt 0 ] || fail "the new chord does not light the lamp"
[ "$(lines 'went away')" -eq 1 ] && [ "$(lines 'is back')" -eq 1 ] ||
  fail "expected one line each for going and coming back: $(cat "$work/play.log.err")"

kill -INT "$player"
wait_for 15 bash -c "! kill -0 $player 2>/dev/null" || fail "the player did not exit"
wait "$player" || fail "the player's exit status: $? ($(cat "$work/play.log.err"))"
echo "the player's stderr:"; cat "$work/play.log.err"
if [ $failures -ne 0 ]; then
  echo "the JACK server's log:"; cat "$work/jackd.log"; echo "$failures failure(s)"; exit 1
fi
echo "the player let go of the source's chord and took the source again"
