#!/usr/bin/env bash
# The k72 command as a user runs it, in a private home: installing the bundle twice, beside a broken link and
# beside a file of the same name; rendering a file whose name starts with a dash, an input at a rate the
# plug-ins do not run at, a MIDI file whose last note is hours away and a WAV file longer than the output
# holds. Each refusal is one clear line, a non-zero status, and leaves nothing behind.
# Usage: cli-smoke.sh K72
set -u
k72="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" K72_HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the command; expects status STATUS and, when given, a line on stderr matching PATTERN.
expect() {  # expect STATUS PATTERN k72-args…
  local status="$1" pattern="$2"; shift 2
  "$k72" "$@" > "$work/out" 2> "$work/err"
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "k72 $*: status $rc, expected $status: $(cat "$work/out" "$work/err")"
  [ -z "$pattern" ] || grep -q -- "$pattern" "$work/err" ||
    fail "k72 $*: no line matching '$pattern': $(cat "$work/err")"
}
# Nothing but the bundle is left in ~/.lv2 (no staging or old copies).
only_bundle() {
  local left
  left="$(ls -A "$HOME/.lv2")"
  [ "$left" = "k72.lv2" ] || fail "$1: ~/.lv2 holds: $left"
  [ -f "$HOME/.lv2/k72.lv2/manifest.ttl" ] || fail "$1: no bundle installed"
}

# ---- install: twice over itself, over a broken link; refused over a file and when ~/.lv2 is a file ----
expect 0 "" install
expect 0 "" install
only_bundle "installed twice"
rm -rf "$HOME/.lv2/k72.lv2"
ln -s "$work/nowhere" "$HOME/.lv2/k72.lv2"
expect 0 "" install
only_bundle "over a broken link"
rm -rf "$HOME/.lv2/k72.lv2"
echo "mine" > "$HOME/.lv2/k72.lv2"
expect 1 "is not a bundle folder" install
[ "$(cat "$HOME/.lv2/k72.lv2")" = "mine" ] || fail "the file named k72.lv2 was replaced"
[ "$(ls -A "$HOME/.lv2")" = "k72.lv2" ] || fail "a refused install left: $(ls -A "$HOME/.lv2")"
rm -rf "$HOME/.lv2"
echo "mine" > "$HOME/.lv2"
expect 1 "is not a folder" install
[ "$(cat "$HOME/.lv2")" = "mine" ] || fail "the file ~/.lv2 was replaced"

# ---- render ----
# One second of a quiet 220 Hz tone at 48 kHz, and the same samples labelled 1 Hz.
wav() {  # wav FILE RATE
  python3 - "$1" "$2" << 'EOF'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(int(sys.argv[2]))
w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 220 * i / 48000))) for i in range(48000)))
w.close()
EOF
}
wav "$work/-tone.wav" 48000
wav "$work/slow.wav" 1

# After "--" names that start with a dash are files.
expect 0 "" render --tail 0 -- -tone.wav -out.wav
[ -s "$work/-out.wav" ] || fail "render after --: no output"
expect 2 "bad option" render -tone.wav out.wav

# A file at a rate the plug-ins do not run at is named, with the way out.
expect 1 "slow.wav is at 1 Hz; the plug-ins run at 8000 to 384000 Hz (give --rate" render slow.wav slow-out.wav
[ ! -e "$work/slow-out.wav" ] || fail "a refused render wrote its output"

# A MIDI note about 37 000 hours away: refused at once, not rendered until memory runs out.
python3 - "$work/late.mid" << 'EOF'
import struct, sys
def vlq(n):
    out = [n & 0x7F]; n >>= 7
    while n: out.append((n & 0x7F) | 0x80); n >>= 7
    return bytes(reversed(out))
track = vlq(0) + b"\x90\x40\x64" + vlq(0x0FFFFFFF) + b"\x80\x40\x00" + b"\x00\xff\x2f\x00"
header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 1)
open(sys.argv[1], "wb").write(header + b"MTrk" + struct.pack(">I", len(track)) + track)
EOF
start=$SECONDS
expect 1 "longer than a WAV file holds at 48000 Hz" render late.mid late.wav
[ $((SECONDS - start)) -lt 20 ] || fail "the over-long render was not refused at once"
[ ! -e "$work/late.wav" ] || fail "a refused render wrote its output"

# A WAV of over 12 hours (4 GiB of sparse silence): refused from its header, before its samples are read.
python3 - "$work/huge.wav" << 'EOF'
import struct, sys
size = 0xFFFFFF00
header = (b"RIFF" + struct.pack("<I", size + 36) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 48000, 96000, 2, 16)
          + b"data" + struct.pack("<I", size))
with open(sys.argv[1], "wb") as f:
    f.write(header)
    f.truncate(len(header) + size)
EOF
start=$SECONDS
expect 1 "the render would last 12.4 hours, longer than a WAV file holds" render huge.wav huge-out.wav
[ $((SECONDS - start)) -lt 20 ] || fail "the over-long input was read before it was refused"
[ ! -e "$work/huge-out.wav" ] || fail "a refused render wrote its output"

[ "$failures" -eq 0 ] || exit 1
echo "cli smoke: all checks passed"
