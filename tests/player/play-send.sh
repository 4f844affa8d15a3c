#!/usr/bin/env bash
# A part of the tape sent to the library, and the player quit by SIGTERM at once, while the part is still being
# written: the player finishes the send before it exits (a line on stderr says it waits, within the bounded wait),
# the part is on the shelf's sounds as a whole WAV file, and nothing of the send is left in the temporary folder.
# The JACK server runs at 192 kHz, the top of the design's range, so that the ten seconds of tape the test waits
# for make a part that takes a while to write and file. Each try has its own home, temporary folder and JACK
# server; the X server is private too.
# Usage: play-send.sh K72 PROBE
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
server="k72send-$$"
source "$(dirname "$0")/../support/player-session.sh"

jack_rate=192000 jack_period=1024
finish_wait=5  # LibrarySend::kFinishWait, in seconds

start_xvfb

for try in 1 2; do
  name="try $try"
  use_home "$work/try$try"
  mkdir -m 700 "$K72_HOME/Cloud"  # the library's container
  export TMPDIR="$work/try$try/tmp"
  mkdir -p "$TMPDIR"
  sounds="$K72_HOME/Cloud/Documents/VANTOR/SOUNDS/SOUNDS"
  start_jack
  if ! launch_player "try$try"; then
    kill -KILL "$player" 2>/dev/null
    stop_jack
    continue
  fi

  # The tape sheet over ten seconds of tape; a drag back across the whole strip picks all of it as the part.
  "$probe" click "$window" $("$probe" where 810 566 id tape) || fail "$name: cannot click the tape key"
  sleep 10
  read -r sx sy < <("$probe" where 810 566 tape id strip)
  "$probe" drag "$window" $((sx + 300)) "$sy" $((sx - 400)) "$sy" || fail "$name: cannot drag on the tape"
  sleep 0.5
  "$probe" click "$window" $("$probe" where 810 566 tape id toLibrary) || fail "$name: cannot click SEND TO LIBRARY"

  # SIGTERM as soon as the send has begun: its temporary folder is there (or, on a fast machine, the part is filed).
  began() { compgen -G "$TMPDIR/k72-part-*" > /dev/null || compgen -G "$sounds/*.wav" > /dev/null; }
  wait_precise=1 wait_poll=0.005 wait_for 10 began || fail "$name: the send did not begin"
  quit_at=$(now_ms)
  kill -TERM "$player"
  end=$((quit_at + (finish_wait + 5) * 1000))
  while kill -0 "$player" 2>/dev/null && [ "$(now_ms)" -lt $end ]; do sleep 0.01; done
  took=$(($(now_ms) - quit_at))
  if kill -0 "$player" 2>/dev/null; then
    fail "$name: still running $took ms after SIGTERM ($(tail -n2 "$log.err" | tr '\n' ' '))"
    kill -KILL "$player"
  elif [ $took -gt $(((finish_wait + 2) * 1000)) ]; then
    fail "$name: exited $took ms after SIGTERM"
  fi
  wait "$player"
  rc=$?
  [ $rc -eq 0 ] || fail "$name: exit status $rc ($(cat "$log.err"))"
  grep -q '^k72 play: stopped by signal 15' "$log" || fail "$name: no clean stop: $(cat "$log")"

  # The send was finished, not undone: the line says one send, and none is named as not sent.
  finishing="$(grep 'finishing' "$log.err")"
  [ -z "$finishing" ] || [ "$finishing" = "k72 play: finishing 1 send to the library" ] ||
    fail "$name: the wait's line reads: $finishing"
  ! grep -q 'not sent' "$log.err" || fail "$name: $(cat "$log.err")"
  part="$(compgen -G "$sounds/*.wav" | head -n1)"
  if [ -z "$part" ]; then
    fail "$name: no part on the shelf's sounds ($(cat "$log.err"))"
  else
    seconds="$("$probe" seconds "$part")"
    awk -v s="$seconds" 'BEGIN { exit !(s > 9) }' || fail "$name: the filed part lasts $seconds s"
  fi
  left="$(ls -A "$TMPDIR")"
  [ -z "$left" ] || fail "$name: left in the temporary folder: $left"
  echo "$name: exited $took ms after SIGTERM; ${finishing:-no wait was needed}; filed $(basename "$part")"
  stop_jack
done

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "the part sent before the quit was filed every time, and nothing was left behind"
