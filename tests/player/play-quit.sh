#!/usr/bin/env bash
# The player quits within 2 s of SIGTERM, SIGINT or its window's close while its JACK server stops at the same
# moment (as at logout: either one first, a few milliseconds apart), and while its X server goes away; it exits
# with a plain status (0, or 1 when it saw the device go first), never by a signal. The quit that races the
# server keeps what it must: the turned knob in the rig store and the long recording as a whole WAV file.
# Each try has its own JACK server (private name, dummy driver) and private home; the X server is private too.
# Usage: play-quit.sh K72 PROBE
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
server="k72quit-$$"
source "$(dirname "$0")/../support/player-session.sh"

# A fresh home and a fresh JACK server, then the player on them with OPTIONS; sets $player and $window.
start_player() {  # start_player NAME [OPTIONS…]
  use_home "$work/$1"
  start_jack
  launch_player "$@" || return 1
  wait_for 10 bash -c "jack_lsp 2>/dev/null | grep -qx 'k72:outport 1'" || fail "$1: no JACK ports for k72"
  sleep 0.3
}

# Turns the master knob down and starts a long recording, then lets two seconds of it pass.
start_keeping() {  # start_keeping NAME
  read -r mx my < <("$probe" where 810 566 id master)
  "$probe" drag "$window" "$mx" "$my" "$mx" $((my + 300)) || fail "$1: the knob drag failed"
  "$probe" click "$window" $("$probe" where 810 566 id tape) || fail "$1: cannot click the tape key"
  sleep 1
  "$probe" click "$window" $("$probe" where 810 566 tape text "RECORD UP TO AN HOUR") ||
    fail "$1: cannot start the long recording"
  sleep 2
}

# After the quit: the turned knob is in the rig store (a fresh home has none before), and the long recording is
# a whole WAV file, its header's length agreeing with the file's (one left unfinished says it holds nothing).
check_kept() {  # check_kept NAME
  grep -qs '"k72.current"' "$K72_HOME"/config/*.json || fail "$1: no current rig in the rig store"
  local session seconds bytes
  session="$(compgen -G "$K72_HOME/Documents/Takes/K-72 SESSION *.wav" | head -n1)"
  if [ -z "$session" ]; then fail "$1: no long recording in $K72_HOME/Documents/Takes"; return; fi
  seconds="$("$probe" seconds "$session")"
  bytes="$(stat -c %s "$session")"
  echo "$1: the long recording holds $seconds s in $bytes bytes"
  awk -v s="$seconds" -v b="$bytes" 'BEGIN { exit !(s > 1 && (b - 44) / 4 - s * 48000 < 48) }' ||
    fail "$1: the long recording's header says $seconds s for $bytes bytes"
}

quit() {  # quit HOW: TERM, INT or close
  case "$1" in
    # A second try when the first connection to the X server fails on a busy machine; none when the player saw
    # its server go and is quitting already (its window may be gone).
    close)
      if ! "$probe" close "$window" 2> /dev/null; then
        sleep 0.1
        grep -qs 'stopped' "$log" "$log.err" || "$probe" close "$window" || fail "cannot ask the window to close"
      fi ;;
    *) kill "-$1" "$player" ;;
  esac
}

# Stops the server (jack or x) and quits the player, the one given first DELAY seconds before the other; checks
# that the player is gone within 2 s of its quit and that its status is plain.
race() {  # race NAME SERVER HOW FIRST DELAY
  local name="$1" which="$2" how="$3" first="$4" delay="$5" target quit_at
  target=$([ "$which" = x ] && echo "$xvfb" || echo "$jack")
  if [ "$first" = server ]; then
    kill -TERM "$target"; sleep "$delay"; quit_at=$(now_ms); quit "$how"
  else
    quit_at=$(now_ms); quit "$how"; sleep "$delay"; kill -TERM "$target"
  fi
  await_end "$name" "$quit_at"
  # The next try starts its own JACK server (and, after the X server went, its own X server).
  stop_jack
  wait "$target" 2>/dev/null
}

start_xvfb

# ---- the JACK server stops as the player quits, in both orders and each way of quitting (SIGTERM, as at logout,
# at several distances) ----
try=0
for how in TERM INT close; do
  delays="0.003"
  [ "$how" = TERM ] && delays="0 0.003 0.01"
  for first in server player; do
    for delay in $delays; do
      try=$((try + 1))
      start_player "try$try" || continue
      race "quit by $how, $first first, ${delay}s apart" jack "$how" "$first" "$delay"
    done
  done
done

# ---- the guitar, whose MIDI input is a JACK client too ----
for first in server player; do
  try=$((try + 1))
  start_player "try$try" --guitar || continue
  race "the guitar quit by TERM, $first first" jack TERM "$first" 0.003
done

# ---- the same race with a long recording running and a knob turned: both are kept ----
for first in server player; do
  start_player "keep-$first" || continue
  start_keeping "keep-$first"
  race "a long recording, JACK server and player, $first first" jack TERM "$first" 0.003
  check_kept "keep-$first"
done

# ---- the X server goes away as the player quits: the same is kept ----
for first in server player; do
  start_player "x-$first" || continue
  start_keeping "x-$first"
  race "a long recording, X server and player, $first first" x TERM "$first" 0.003
  check_kept "x-$first"
  start_xvfb
done

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "the player quit in time every time"
