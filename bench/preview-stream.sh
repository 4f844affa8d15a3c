#!/usr/bin/env bash
# A take's preview in the standalone player, measured from outside, on a private X server, JACK server and home:
# the effect player (silent but for the preview) with one take, a 440 Hz sine at half scale; the tape sheet opened,
# the take's ▶ clicked, and a JACK listener on k72's outputs (preview-listen.c, built here) that also watches the
# player's UI thread and memory. Prints one line:
#   onset       ms from the click (the button's release) to the first non-silent frame on k72:outport 0/1
#   pitch       the sound's frequency over its first second (rising zero crossings, in the server's frames)
#   UI busiest  the player's main thread's most time on CPU in a stretch of 100 ms within 4 s of the click
#   RSS         the player's largest VmRSS from the click until the listening ends (6 s at least), less the last
#               VmRSS before the click; MB of 1024 kB
#   listened    the window, in seconds after the onset (of the frames the listener got: the preview's own time but
#               for periods the listener missed and the player did not): whether any sound came in it, the
#               gaps in it (silence of 1 ms or more with sound on both sides) and the clicks (a sample-to-sample
#               jump over twice the largest a 440 Hz sine of the sound's level can make; jumps within 1 ms are one)
# and, when they happen, where the sound last was (when it stopped before the listening ended), the server's xruns
# and the periods the listener itself missed (it cannot judge the sound across those).
# Takes are made once with sox and kept in $K72_PREVIEW_CACHE (/tmp/k72-preview-takes by default). With
# K72_PREVIEW_VERBOSE set, the listener's own figures go to stderr too.
# usage: bench/preview-stream.sh BUILD_DIR MINUTES FILE_RATE JACK_RATE [--mono] [--listen-from S] [--listen-for S]
#                                [--stress]
#   BUILD_DIR      a release build tree with hosts/cli/k72 and tests/player/play_probe
#   --listen-from  where the window starts, seconds after the onset (0 by default)
#   --listen-for   the window's length in seconds (10 by default)
#   --stress       stress-ng --cpu 8 runs from the window's start to its end (with the server in realtime, the load
#                  falls on what is not realtime: the UI, a reader); from the onset, it weighs on the UI figure too
# The JACK server runs with realtime scheduling where the machine allows it (the line says when it does not).
# Needs sox, xdotool, Xvfb, jackd, jack_connect, gcc with libjack's headers; stress-ng for --stress.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tests/support/private-shm.sh"
usage() {
  echo "usage: $0 BUILD_DIR MINUTES FILE_RATE JACK_RATE [--mono] [--listen-from S] [--listen-for S] [--stress]" >&2
  exit 2
}
[ $# -ge 4 ] || usage
build="$1" minutes="$2" file_rate="$3" jack_rate="$4"
shift 4
channels=2 listen_from=0 listen_for=10 stress=0
while [ $# -gt 0 ]; do
  case "$1" in
    --mono) channels=1 ;;
    --listen-from) listen_from="${2:?}"; shift ;;
    --listen-for) listen_for="${2:?}"; shift ;;
    --stress) stress=1 ;;
    *) usage ;;
  esac
  shift
done
number='^[0-9]+([.][0-9]+)?$'
for v in "$minutes" "$file_rate" "$jack_rate" "$listen_from" "$listen_for"; do [[ $v =~ $number ]] || usage; done
k72="$(cd "$build" 2>/dev/null && pwd)/hosts/cli/k72"
probe="$(dirname "$k72")/../../tests/player/play_probe"
[ -x "$k72" ] && [ -x "$probe" ] || { echo "no hosts/cli/k72 and tests/player/play_probe in $build" >&2; exit 2; }

server="k72stream-$$" wait_poll=0.02
source "$here/../tests/support/player-session.sh"

# ---- the take, made once ----
cache="${K72_PREVIEW_CACHE:-/tmp/k72-preview-takes}"
mkdir -p "$cache"
sound="$cache/sine440-${minutes}min-${file_rate}Hz-${channels}ch.wav"
(
  flock 9
  if [ ! -s "$sound" ]; then
    seconds=$(awk -v m="$minutes" 'BEGIN { print m * 60 }')
    sox -D -n -r "$file_rate" -c "$channels" -b 16 -t wav "$sound.part$$" synth "$seconds" sine 440 vol 0.5 &&
      mv "$sound.part$$" "$sound"
  fi
) 9> "$sound.lock"
[ -s "$sound" ] || { echo "cannot make $sound" >&2; exit 1; }

gcc -O2 -o "$work/listen" "$here/preview-listen.c" -ljack -lm -lpthread || exit 1

# ---- the player on a home with that take, its tape sheet open ----
start_xvfb
use_home "$work/home"
take="$K72_HOME/Documents/Takes/K-72 BLUE 240105-140309"
mkdir -p "$take"
ln "$sound" "$take/audio.wav" 2>/dev/null || ln -s "$sound" "$take/audio.wav"
echo '{"name":"BLUE"}' > "$take/rig.rig.json"
# The server schedules its periods in realtime, as a user's does, where this machine allows it, so that what else
# runs here weighs on the sound as little as it can.
realtime=0
chrt -f 1 true 2>/dev/null && realtime=1
if [ $realtime = 1 ]; then start_jack --realtime; else start_jack; fi
launch_player effect || { echo "the player did not start"; exit 1; }
"$probe" click "$window" $("$probe" where 810 566 id tape) || { echo "cannot open the tape sheet"; exit 1; }
key=$("$probe" where 810 566 tape label "Preview the take") || { echo "no preview key on the sheet"; exit 1; }

"$work/listen" k72listen "$player" "$listen_from" "$listen_for" > "$work/listen.out" 2> "$work/listen.err" &
listener=$!
pids+=($listener)
wait_for 10 grep -qx ready "$work/listen.out" ||
  { echo "the listener did not start: $(cat "$work/listen.err")"; exit 1; }
jack_connect "k72:outport 0" k72listen:in_l && jack_connect "k72:outport 1" k72listen:in_r ||
  { echo "cannot connect the listener to k72's outputs"; exit 1; }
sleep 1.5  # the sheet's animation over, the player at rest

# ---- the click: pressed, then released between the listener's two marks ----
xdotool mousemove --window "$window" $key
sleep 0.1
xdotool mousedown 1
sleep 0.05
kill -USR1 $listener
xdotool mouseup 1
kill -USR2 $listener

if [ $stress = 1 ]; then
  while kill -0 $listener 2>/dev/null && ! grep -qx listening "$work/listen.out"; do sleep 0.05; done
  if kill -0 $listener 2>/dev/null; then
    stress-ng --cpu 8 --timeout "$(awk -v s="$listen_for" 'BEGIN { print int(s) + 10 }')s" > /dev/null 2>&1 &
    stressor=$!
    pids+=($stressor)
  fi
fi
wait $listener
[ -n "${stressor:-}" ] && kill $stressor 2>/dev/null

# ---- the line ----
[ -n "${K72_PREVIEW_VERBOSE:-}" ] && cat "$work/listen.out" "$work/listen.err" >&2
figure() { sed -n "s/^$1 //p" "$work/listen.out"; }
[ -n "$(figure rate)" ] || { echo "the listener gave no figures: $(cat "$work/listen.err")"; exit 1; }
line="$minutes min, $file_rate Hz $([ $channels = 1 ] && echo mono || echo stereo) file on a $jack_rate Hz server"
[ $stress = 1 ] && line+=" under stress-ng --cpu 8"
[ $realtime = 0 ] && line+=" (JACK not realtime here)"
if [ -n "$(figure onset_ms)" ]; then
  line+=": onset $(awk -v v="$(figure onset_ms)" 'BEGIN { printf "%.0f", v }') ms"
  line+=", pitch $(awk -v v="$(figure pitch_hz)" 'BEGIN { printf "%.1f", v }') Hz"
else
  line+=": no sound within 120 s of the click"
fi
line+=", UI busiest 100 ms $(figure ui_busiest_pct) %"
line+=", RSS $(awk -v a="$(figure rss_before_kb)" -v b="$(figure rss_max_kb)" \
  'BEGIN { d = (b - a) / 1024; printf "%s%.0f", d < 0 ? "" : "+", d }') MB"
line+=", listened $(awk -v a="$(figure window_from_s)" -v b="$(figure window_to_s)" \
  'BEGIN { printf "%.1f s..%.1f s", a, b }')"
line+=": sound $(figure sound), gaps $(figure gaps)"
if [ "$(figure gaps)" != 0 ]; then
  line+=" (longest $(figure longest_gap_ms) ms"
  [ "$(figure gaps_near_xruns)" != 0 ] && line+=", $(figure gaps_near_xruns) within 0.1 s of an xrun"
  line+=")"
fi
line+=", clicks $(figure clicks)"
[ "$(figure clicks_near_xruns)" != 0 ] && line+=" ($(figure clicks_near_xruns) within 0.1 s of an xrun)"
if [ -n "$(figure last_sound_s)" ] &&
  awk -v l="$(figure last_sound_s)" -v e="$(figure heard_to_s)" 'BEGIN { exit !(e - l > 0.1) }'; then
  line+="; last sound at $(figure last_sound_s) s"
fi
[ "$(figure xruns)" != 0 ] && line+="; JACK xruns $(figure xruns)"
case "$(figure missed_cycles)" in
  0) ;;
  1) line+="; the listener missed 1 period" ;;
  *) line+="; the listener missed $(figure missed_cycles) periods" ;;
esac
awk -v p="$(figure pre_click_peak)" 'BEGIN { exit !(p >= 0.001) }' &&
  line+="; WARNING: sound before the click (peak $(figure pre_click_peak))"
awk -v d="$(figure click_spread_ms)" 'BEGIN { exit !(d > 20) }' &&
  line+="; WARNING: the click took $(figure click_spread_ms) ms to make (the onset is that uncertain)"
[ "$(figure player_gone)" = 1 ] && line+="; WARNING: the player went away"
echo "$line"
