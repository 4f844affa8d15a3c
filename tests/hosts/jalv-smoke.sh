#!/usr/bin/env bash
# Plays each plug-in of the bundle in jalv, a real JACK host, on a private JACK server with the dummy
# driver: the effect takes a metronome, the instruments a looping MIDI note, and one second of each
# plug-in's outputs is recorded to OUT_DIR/<effect|guitar|bass>.wav for the caller to check. Then
# runs lilv's lv2bench over each plug-in. Every wait is for the thing needed, with a deadline.
# Usage: jalv-smoke.sh BUNDLE_DIR OUT_DIR
set -u
source "$(dirname "$0")/../support/private-shm.sh"
bundle="$1"
out="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
  exec 3>&- 2>/dev/null
  # Clients first, the server last, each asked to end (a killed server leaves its place in JACK's registry).
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null
    wait "${pids[$i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/lv2" "$work/home" "$out"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/k72.lv2"
# A private home: the plug-ins' shared rig store starts empty.
export LV2_PATH="$work/lv2" K72_HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1

# Waits until a JACK port exists, at most ten seconds.
wait_port() {
  for _ in $(seq 200); do
    jack_lsp 2>/dev/null | grep -qxF "$1" && return 0
    sleep 0.05
  done
  echo "no JACK port $1 appeared"
  return 1
}

# JACK keeps its servers in a registry of eight places shared by the machine, and a server that dies without
# leaving frees its place only when a server of the same name starts again: the name is one of a few fixed
# ones, the first that no live server holds. A jackd whose name is taken says so and lingers for seconds while
# the other server answers jack_wait; the one that takes the name says it is starting. What ours says decides.
server=""
for n in 0 1 2 3; do
  export JACK_DEFAULT_SERVER="k72test-$n"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
  jackd=$!
  for _ in $(seq 300); do
    if grep -qE 'JACK server starting|already active' "$work/jackd.log" || ! kill -0 "$jackd" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  if grep -q 'JACK server starting' "$work/jackd.log" && ! grep -q 'already active' "$work/jackd.log" &&
    jack_wait -w -t 10 > /dev/null 2>&1 && kill -0 "$jackd" 2>/dev/null; then
    pids+=("$jackd")
    server="$JACK_DEFAULT_SERVER"
    break
  fi
  kill "$jackd" 2>/dev/null
  wait "$jackd" 2>/dev/null
done
if [ -z "$server" ]; then
  echo "the JACK server did not start:"; cat "$work/jackd.log"; exit 1
fi
jack_metro -n metro -b 240 -f 440 > /dev/null 2>&1 &
pids+=($!)
jack_midiseq notes 24000 0 45 12000 > /dev/null 2>&1 &
pids+=($!)
wait_port metro:240_bpm && wait_port notes:out || exit 1

status=0
for short in effect guitar bass; do
  name="k72-$short"
  rm -f "$out/$short.wav"
  mkfifo "$work/commands-$short"
  # jalv runs until its command input ends; fd 3 holds it open while the plug-in plays.
  jalv -x -n "$name" "urn:k72:$short" < "$work/commands-$short" > "$work/jalv-$short.log" 2>&1 &
  jalv=$!
  exec 3> "$work/commands-$short"
  if wait_port "$name:out_r"; then
    if [ "$short" = effect ]; then
      jack_connect metro:240_bpm "$name:in_l" && jack_connect metro:240_bpm "$name:in_r"
    else
      jack_connect notes:out "$name:midi_in"
    fi
    timeout 20 jack_rec -f "$out/$short.wav" -d 1 -b 32 "$name:out_l" "$name:out_r" > "$work/rec.log" 2>&1 ||
      { echo "jack_rec failed on $short:"; cat "$work/rec.log"; status=1; }
  else
    status=1
  fi
  exec 3>&-
  # A clean exit once its input closed, within ten seconds.
  for _ in $(seq 200); do kill -0 "$jalv" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$jalv" 2>/dev/null; then
    kill "$jalv"; echo "jalv did not exit on urn:k72:$short"; status=1
  fi
  wait "$jalv"
  rc=$?
  if [ $rc -ne 0 ] || ! grep -q "Plugin: *urn:k72:$short" "$work/jalv-$short.log"; then
    echo "jalv failed on urn:k72:$short (exit $rc):"; cat "$work/jalv-$short.log"; status=1
  else
    echo "jalv played urn:k72:$short"
  fi
done

for uri in urn:k72:effect urn:k72:guitar urn:k72:bass; do
  if ! timeout 60 lv2bench "$uri" > "$work/bench.log" 2>&1 || ! grep -q "$uri" "$work/bench.log"; then
    echo "lv2bench failed on $uri:"; cat "$work/bench.log"; status=1
  else
    echo "lv2bench: $(grep "$uri" "$work/bench.log")"
  fi
done
exit $status
