# Sourced by the player's test scripts after private-shm.sh: a work folder removed at exit with the children
# killed, a private runtime folder and JACK server name, failures counted by `fail`, waits with deadlines, the
# private X and JACK servers, the player's start and the wait for its end. Set before sourcing: server (the JACK
# server's name); optionally cleanup_signal (what the children get at exit, TERM by default), wait_poll (wait_for's
# poll interval, 0.05 s by default) and wait_precise=1 (wait_for's deadline to the millisecond instead of on bash's
# whole seconds).
work="$(mktemp -d)"
pids=()
xvfb=""
jack=""
cleanup() {
  for p in "${pids[@]}"; do kill "-${cleanup_signal:-TERM}" "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

now_ms() { echo $((${EPOCHREALTIME//[!0-9]/} / 1000)); }
# Waits for COMMAND to succeed, at most SECONDS. On bash's $SECONDS the wait may end up to 1 s short.
wait_for() {  # wait_for SECONDS COMMAND…
  local until
  if [ "${wait_precise:-0}" = 1 ]; then
    until=$(($(now_ms) + $1 * 1000)); shift
    while [ "$(now_ms)" -lt $until ]; do "$@" && return 0; sleep "${wait_poll:-0.05}"; done
  else
    until=$((SECONDS + $1)); shift
    while [ $SECONDS -lt $until ]; do "$@" && return 0; sleep "${wait_poll:-0.05}"; done
  fi
  return 1
}

# A home of its own under DIR for the player and the probe.
use_home() {  # use_home DIR
  mkdir -p "$1"
  export K72_HOME="$1" HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
}

# A private X server; sets $xvfb and DISPLAY.
start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=($xvfb)
  wait_for 10 test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# The private JACK server with the dummy driver at $jack_rate (48 kHz by default), $jack_period frames a cycle (256
# by default), the server OPTIONS added; sets $jack.
start_jack() {  # start_jack [OPTIONS…]
  jackd --no-realtime "$@" -n "$server" -d dummy -r "${jack_rate:-48000}" -p "${jack_period:-256}" \
    > "$work/jackd.log" 2>&1 &
  jack=$!
  pids+=($jack)
  if ! jack_wait -w -t 10 > /dev/null 2>&1; then
    # JACK keeps a small table of servers per machine; when other programs fill it, this test cannot run here.
    if grep -q 'Too many servers' "$work/jackd.log"; then echo "skipped: JACK's table of servers is full"; exit 77; fi
    echo "the JACK server did not start:"; cat "$work/jackd.log"; exit 1
  fi
}

# Stops the JACK server, killing it if it is still there after 10 s.
stop_jack() {
  kill -TERM "$jack" 2>/dev/null
  wait_for 10 bash -c "! kill -0 $jack 2>/dev/null" || kill -KILL "$jack"
  wait "$jack" 2>/dev/null
}

# Starts the player ($k72) with OPTIONS, its output in $work/LOG.log and LOG.log.err, and waits for its window;
# sets $player, $log and $window. Fails and returns 1 when no window comes within 30 s.
launch_player() {  # launch_player LOG [OPTIONS…]
  log="$work/$1.log"
  "$k72" play "${@:2}" > "$log" 2> "$log.err" &
  player=$!
  pids+=($player)
  if ! wait_for 30 grep -qs '^k72 play: window' "$log"; then
    fail "$1: no window line: $(cat "$log" "$log.err")"
    return 1
  fi
  window="$(sed -n 's/^k72 play: window \(0x[0-9a-f]*\).*/\1/p' "$log")"
}

# Waits for the player ($player, logging to $log.err) to end, at most 5 s after QUIT_AT (ms); fails unless it ended
# within 2 s of it with a plain status (0, or 1 when it saw its device go first), never by a signal.
await_end() {  # await_end NAME QUIT_AT
  local name="$1" quit_at="$2" end took rc
  end=$((quit_at + 5000))
  while kill -0 "$player" 2>/dev/null && [ "$(now_ms)" -lt $end ]; do sleep 0.01; done
  took=$(($(now_ms) - quit_at))
  if kill -0 "$player" 2>/dev/null; then
    fail "$name: still running 5 s after the quit ($(tail -n2 "$log.err" | tr '\n' ' '))"
    kill -KILL "$player"
  elif [ $took -gt 2000 ]; then
    fail "$name: ended $took ms after the quit"
  fi
  wait "$player"
  rc=$?
  [ $rc -eq 0 ] || [ $rc -eq 1 ] || fail "$name: exit status $rc ($(tail -n2 "$log.err" | tr '\n' ' '))"
  echo "$name: ended after $took ms with status $rc"
}
