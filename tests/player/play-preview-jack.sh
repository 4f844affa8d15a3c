#!/usr/bin/env bash
# A take's preview playing from the tape sheet (or stopped just before) when the player's JACK server is killed
# (SIGTERM or SIGKILL); then the player is asked to quit (SIGTERM, SIGINT, its window's close) or left to stop by
# itself, as it does when its device goes. Every time it ends within 2 s with status 0 or 1, never by a signal.
# The preview sounds in the player's own stream: the effect player's outputs carry it, and while it plays the
# player has no JACK port beyond its stream's (and the guitar's MIDI input's). The guitar plays from a JACK MIDI
# source, so its MIDI input and the source's watch are JACK clients too.
# Each try has its own JACK server (private name, dummy driver) and private home; the X server is private too.
# Usage: play-preview-jack.sh K72 PROBE
set -u
source "$(dirname "$0")/../support/private-shm.sh"
k72="$1"
probe="$2"
server="k72preview-$$" wait_poll=0.02
source "$(dirname "$0")/../support/player-session.sh"

start_xvfb
"$probe" tone "$work/tone.wav" || { echo "cannot write the tone"; exit 1; }
take="K-72 BLUE 240105-140309"

# A fresh home holding one take, a fresh JACK server, and the player on them with OPTIONS and the tape sheet open;
# sets $player, $window and $log. The guitar plays from a JACK MIDI source, keys:out.
start_player() {  # start_player NAME [OPTIONS…]
  use_home "$work/$1"
  mkdir -p "$K72_HOME/Documents/Takes/$take"
  cp "$work/tone.wav" "$K72_HOME/Documents/Takes/$take/audio.wav"
  echo '{"name":"BLUE"}' > "$K72_HOME/Documents/Takes/$take/rig.rig.json"
  start_jack
  if [ $# -gt 1 ]; then
    "$probe" notes keys 600 > /dev/null 2>&1 &
    pids+=($!)
    wait_for 10 bash -c "timeout 3 jack_lsp 2>/dev/null | grep -qx keys:out" || { fail "$1: no MIDI source"; return 1; }
  fi
  launch_player "$@" || return 1
  "$probe" click "$window" $("$probe" where 810 566 id tape) || fail "$1: cannot click the tape key"
  sleep 0.8
}

# The RMS level of a second of the player's outputs.
level() {  # level FILE
  timeout 10 jack_rec -f "$1" -d 1 "k72:outport 0" "k72:outport 1" > /dev/null 2>&1 && "$probe" rms "$1"
}

# The preview's key on the take's row (the probe lays the sheet out over the same takes folder).
preview_key() { "$probe" where 810 566 tape label "${1:-Preview the take}"; }

# The JACK clients that are not the server's own nor the MIDI source.
our_clients() { timeout 5 jack_lsp 2>/dev/null | sed 's/:.*//' | grep -vx -e system -e keys | sort -u | tr '\n' ','; }

# Kills the JACK server with SIGNAL and quits the player HOW (TERM, INT, close or none); checks that the player
# is gone within 2 s of the quit (of the kill, with none) and that its status is plain.
kill_and_quit() {  # kill_and_quit NAME SIGNAL HOW
  kill "-$2" "$jack"
  local quit_at
  quit_at=$(now_ms)
  case "$3" in
    close) "$probe" close "$window" 2> /dev/null ;;
    none) ;;
    *) kill "-$3" "$player" ;;
  esac
  await_end "$1" "$quit_at"
  kill -KILL "$jack" 2>/dev/null
  wait "$jack" 2>/dev/null
}

# ---- the effect player: the preview sounds in its stream, and it has one JACK client ----
start_player effect && {
  quiet="$(level "$work/quiet.wav")"
  "$probe" click "$window" $(preview_key) || fail "effect: cannot press the preview key"
  sleep 0.5
  clients="$(our_clients)"
  [ "$clients" = "k72," ] || fail "effect: while the preview plays, JACK has the clients $clients"
  sounding="$(level "$work/preview.wav")"
  echo "effect: the outputs' level is $quiet before the preview and $sounding while it plays"
  awk -v q="${quiet:-1}" -v s="${sounding:-0}" 'BEGIN { exit !(q < 0.01 && s > 0.05) }' ||
    fail "effect: the preview is not heard in the player's outputs ($quiet before, $sounding while it plays)"
  kill_and_quit "effect: preview playing, JACK killed by TERM, quit TERM" TERM TERM
}

# ---- the guitar, whose MIDI input and its watch are JACK clients too: every way the server dies and the player
# quits, with the preview playing and stopped just before ----
try=0
for stopped in no yes; do
  for signal in TERM KILL; do
    for how in TERM INT close none; do
      # The preview stopped just before is tried with fewer ways of quitting.
      [ $stopped = yes ] && [ $how != TERM ] && [ $how != none ] && continue
      try=$((try + 1))
      name="try $try: preview $([ $stopped = yes ] && echo stopped || echo playing), JACK killed by $signal, quit $how"
      start_player "try$try" --guitar --midi keys:out || continue
      "$probe" click "$window" $(preview_key) || fail "$name: cannot press the preview key"
      sleep 0.5
      if [ $stopped = yes ]; then
        "$probe" click "$window" $(preview_key) || fail "$name: cannot stop the preview"
        sleep 0.1
      fi
      if [ $try -eq 1 ]; then
        clients="$(our_clients)"
        [ "$clients" = "k72,k72 midi," ] || fail "$name: while the preview plays, JACK has: $clients"
      fi
      kill_and_quit "$name" "$signal" "$how"
    done
  done
done

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "the player ended cleanly every time"
