#!/usr/bin/env bash
# The install as `./k72 install` makes it, into a staging folder: only the program goes into bin, the
# resources into share/k72/resources, and the installed program, run from there, reads its fonts.conf from
# share/k72/resources (its demo draws the faceplate pages with it), and its demo writes into the user's data
# folder, never beside the installed bundle, in a folder that LV2 hosts scan.
# Usage: install-smoke.sh BUILD_DIR      (exit 77: strace is missing or cannot trace here; the reason is printed)
set -u
build="$1"
work="$(mktemp -d)"  # outside the source tree, so no "resources" folder above the installed program
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/k72 > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
prefix="$work/stage/opt/k72"

left="$(ls -A "$prefix/bin")"
[ "$left" = "k72" ] || fail "bin holds more than the program: $(echo $left)"
for file in fonts.conf FieldManual.json; do
  [ -f "$prefix/share/k72/resources/$file" ] || fail "share/k72/resources has no $file"
done

bundle="$(find "$work/stage" -type d -name k72.lv2 | head -n 1)"
[ -n "$bundle" ] || { fail "no k72.lv2 bundle was installed"; exit 1; }
mkdir -p "$work/home"
why=""
if ! command -v strace > /dev/null; then
  why="strace is not installed (scripts/install-deps.sh installs it)"
elif ! refusal="$(strace -f -o /dev/null true 2>&1)"; then
  why="strace cannot trace here: $(echo "$refusal" | head -n 1)"
fi
if [ -n "$why" ]; then
  echo "$why: the installed program's resource lookup is not checked"
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi
env -u K72_RESOURCES HOME="$work/home" K72_HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_DATA_HOME="$work/home/data" K72_BUNDLE="$bundle" \
  strace -ff -qq -e trace=openat -o "$work/trace" "$prefix/bin/k72" demo > "$work/out" 2>&1 ||
  fail "the installed k72 demo failed: $(cat "$work/out")"
ls "$work/home/demo"/*/*.wav > /dev/null 2>&1 || fail "the installed demo wrote no WAV files in the data folder"
[ ! -e "$(dirname "$bundle")/demo" ] || fail "the installed demo wrote beside the bundle, in $(dirname "$bundle")"
# One trace file per thread (-ff), so that no call is split by another thread's into "unfinished" and "resumed".
cat "$work"/trace.* > "$work/trace" 2>/dev/null
grep -q "\"$prefix/share/k72/resources/fonts.conf\", O_RDONLY[^)]*) = [0-9]" "$work/trace" ||
  fail "the installed program did not read share/k72/resources/fonts.conf;" \
    "it opened: $(grep -E 'fonts\.conf|FieldManual' "$work/trace")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "install: bin holds the program only; the installed program reads its resources from share/k72"
