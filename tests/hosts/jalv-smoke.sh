#!/usr/bin/env bash
# Loads each plug-in of the bundle in jalv, a real JACK host, on a private JACK server with the dummy
# driver, lets it run for a few seconds and checks that it came up and shut down cleanly; then runs
# lilv's lv2bench over each.
# Usage: jalv-smoke.sh BUNDLE_DIR
set -u
bundle="$1"
work="$(mktemp -d)"
server="k72test-$$"
cleanup() { [ -n "${jackpid:-}" ] && kill "$jackpid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/k72.lv2"
export LV2_PATH="$work/lv2" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackpid=$!
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

status=0
for uri in urn:k72:effect urn:k72:guitar urn:k72:bass; do
  # jalv runs until its command input ends: three seconds of processing, then a clean exit.
  (sleep 3) | timeout 20 jalv "$uri" > "$work/jalv.log" 2>&1
  rc=$?
  if [ $rc -ne 0 ] || ! grep -q "Plugin: *$uri" "$work/jalv.log"; then
    echo "jalv failed on $uri (exit $rc):"; cat "$work/jalv.log"; status=1
  else
    echo "jalv ran $uri"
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
