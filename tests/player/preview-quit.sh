#!/usr/bin/env bash
# A take preview playing on JACK while the JACK server and the player stop together (either one first, a few
# milliseconds apart, as at logout): the player's preview stops and its process ends within 2 s with status 0,
# never by a signal. A preview stopped and started again leaves one JACK client, not one per preview.
# Each try has its own JACK server (private name, dummy driver).
# Usage: preview-quit.sh PROBE
set -u
source "$(dirname "$0")/../support/private-shm.sh"
probe="$1"
server="k72preview-$$" cleanup_signal=KILL wait_poll=0.02
source "$(dirname "$0")/../support/player-session.sh"

# Starts the probe on the tone with ARGS and waits for LINE on its output; sets $player.
start_preview() {  # start_preview NAME LINE [ARGS…]
  log="$work/$1.log"
  "$probe" "$work/tone.wav" "${@:3}" > "$log" 2>&1 &
  player=$!
  pids+=($player)
  wait_for 15 grep -qsx "$2" "$log" || { fail "$1: the preview did not start: $(cat "$log")"; return 1; }
  sleep 0.2
}

"$probe" tone "$work/tone.wav" || { echo "cannot write the tone"; exit 1; }

# ---- the JACK server and the player stop together, in both orders, at several distances ----
for round in 1 2; do
  for first in server player; do
    for delay in 0 3 10; do
      name="round $round, $first first, $delay ms apart"
      start_jack
      start_preview "$name" playing || { stop_jack; continue; }
      quit_at=$(now_ms)
      if [ "$first" = server ]; then
        "$probe" quit "$jack" "$player" "$delay"
      else
        "$probe" quit "$player" "$jack" "$delay"
      fi
      end=$((quit_at + 5000))
      while kill -0 "$player" 2>/dev/null && [ "$(now_ms)" -lt $end ]; do sleep 0.01; done
      took=$(($(now_ms) - quit_at))
      if kill -0 "$player" 2>/dev/null; then
        fail "$name: still running 5 s after the quit"
        kill -KILL "$player"
      elif [ $took -gt 2000 ]; then
        fail "$name: ended $took ms after the quit"
      fi
      wait "$player"
      rc=$?
      [ $rc -eq 0 ] || fail "$name: exit status $rc ($(tr '\n' ' ' < "$log"))"
      stop_jack
    done
  done
done

# ---- a preview stopped and another started: the first one's client is gone ----
start_jack
if start_preview "again" "playing again" again; then
  clients="$(jack_lsp 2>/dev/null | grep -v '^system:' | sed 's/:.*//' | sort -u)"
  [ "$(echo "$clients" | grep -c .)" -eq 1 ] || fail "after a second preview, JACK has the clients: $clients"
  kill -TERM "$player"
  wait "$player"
  rc=$?
  [ $rc -eq 0 ] || fail "again: exit status $rc ($(tr '\n' ' ' < "$log"))"
fi
stop_jack

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "the preview ended cleanly every time"
