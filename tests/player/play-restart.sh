#!/usr/bin/env bash
# The player closed by its window and started again 0.2 s after it exited, again and again, on one private JACK
# server (dummy driver) and a private Xvfb server: each start must find the server still running and play on JACK
# under its own name (the effect, and the guitar on a JACK MIDI source named with --midi). Then a server that
# refuses new clients, its table of clients full: for a moment only, the player waits and plays as usual; for
# good, the player says so in one line (never "no JACK server") within a few seconds.
# Usage: play-restart.sh K72 PROBE CROWD [RESTARTS]   (RESTARTS of each kind, 5 by default)
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
crowd="$3"
restarts="${4:-5}"
server="k72restart-$$" wait_precise=1
source "$(dirname "$0")/../support/player-session.sh"
use_home "$work/home"

start_xvfb
start_jack
"$probe" chord keys &
pids+=($!)
# jack_lsp has been seen to hang in its own close (a libjack deadlock), so every call of it has a deadline.
ports() { timeout 5 jack_lsp 2> /dev/null; }
wait_for 10 bash -c "timeout 5 jack_lsp | grep -qx 'keys:out'" || { fail "no JACK MIDI sender"; exit 1; }

# The options of each kind, and what its window line must name.
options_effect=()
names_effect="JACK device"
options_guitar=(--guitar --midi keys:out)
names_guitar="MIDI from keys:out (JACK)"

# Starts the player of KIND in the background; sets $player and $log.
start_player() {  # start_player NAME KIND
  local options="options_$2[@]"
  log="$work/$1.log"
  "$k72" play "${!options}" > "$log" 2> "$log.err" &
  player=$!
  pids+=($player)
}
# The window line must come (at most 30 s) and say it plays on JACK as KIND; then the player's ports must be there
# under its own name. The window is closed, and the player must exit with status 0. False when no window came.
play_and_close() {  # play_and_close NAME KIND
  local names="names_$2" until=$(($(now_ms) + 30000)) window
  while ! grep -qs '^k72 play: window' "$log" && kill -0 "$player" 2> /dev/null && [ "$(now_ms)" -lt $until ]; do
    sleep 0.02
  done
  if ! grep -qs '^k72 play: window' "$log"; then
    fail "$1: no window: $(tr '\n' ' ' < "$log.err")"
    kill -KILL "$player" 2> /dev/null
    wait "$player" 2> /dev/null
    return 1
  fi
  grep -q 'JACK device' "$log" && grep -qF "${!names}" "$log" ||
    fail "$1: not on JACK as expected ($names): $(cat "$log" "$log.err" | tr '\n' ' ')"
  ports | grep -qx 'k72:outport 0' || fail "$1: no port k72:outport 0: $(ports | tr '\n' ' ')"
  window="$(sed -n 's/^k72 play: window \(0x[0-9a-f]*\).*/\1/p' "$log")"
  "$probe" close "$window" || { sleep 0.1; "$probe" close "$window"; } || fail "$1: cannot close the window"
  wait_for 10 bash -c "! kill -0 $player 2> /dev/null" ||
    { fail "$1: still running after its close"; kill -KILL "$player"; }
  wait "$player" || fail "$1: exit status $? ($(tr '\n' ' ' < "$log.err"))"
  return 0
}

# ---- started again 0.2 s after each quit ----
for kind in effect guitar; do
  refused=0
  for ((i = 1; i <= restarts; ++i)); do
    sleep 0.2
    start_player "$kind-$i" $kind
    play_and_close "$kind-$i" $kind || refused=$((refused + 1))
  done
  echo "$kind: $refused of $restarts starts 0.2 s after a quit found no window"
done

# ---- a server whose table of clients is full ----
# Waits until the crowd has printed its COUNT-th "holding" line.
crowd_holds() {  # crowd_holds COUNT
  wait_for 30 bash -c "[ \$(grep -c 'holding' '$work/crowd.out') -ge $1 ]" ||
    { fail "the crowd did not fill the server: $(cat "$work/crowd.out")"; exit 1; }
}
"$crowd" > "$work/crowd.out" 2>&1 &
crowd_pid=$!
pids+=($crowd_pid)
crowd_holds 1
tail -n1 "$work/crowd.out"

# For good: one line, status 1, within the player's few seconds of patience. The MIDI source is looked for first:
# its line says JACK refuses unless an ALSA sequencer is there to answer instead.
for kind in effect guitar; do
  start=$(now_ms)
  start_player "full-$kind" $kind
  wait_for 20 bash -c "! kill -0 $player 2> /dev/null" || { fail "full-$kind: still running"; kill -KILL "$player"; }
  wait "$player"
  rc=$?
  took=$(($(now_ms) - start))
  echo "full-$kind: status $rc after $took ms: $(cat "$log.err")"
  [ $rc -eq 1 ] || fail "full-$kind: exit status $rc, expected 1"
  [ "$(wc -l < "$log.err")" -eq 1 ] || fail "full-$kind: expected one line, got: $(cat "$log.err")"
  ! grep -q 'no JACK server' "$log.err" || fail "full-$kind: the line says there is no JACK server"
  if [ $kind = effect ] || [ ! -e /dev/snd/seq ]; then
    grep -q 'JACK.* refuses new clients' "$log.err" || fail "full-$kind: the line does not say JACK refuses"
  fi
done

# For a moment: the crowd lets go of a few clients a second after the player started; the player plays.
holding=1
for kind in effect guitar; do
  start_player "moment-$kind" $kind
  sleep 1
  kill -USR1 "$crowd_pid"
  play_and_close "moment-$kind" $kind && echo "moment-$kind: played once the server took clients again"
  kill -USR2 "$crowd_pid"
  holding=$((holding + 1))
  crowd_holds $holding
done

if [ $failures -ne 0 ]; then
  echo "the JACK server's log:"; tail -n 40 "$work/jackd.log"; echo "$failures failure(s)"; exit 1
fi
echo "the player found the JACK server at every restart, waited while it refused for a moment, said when for good"
