#!/usr/bin/env bash
# Installs every Debian package K-72 needs to build, test and run. Idempotent and non-interactive:
# it asks apt only for what is missing. With K72_DEPS_LOG set (./k72 sets it), apt's output goes to that file
# and is shown (its last lines, and the file's path) only when the install fails.
set -euo pipefail

PACKAGES=(
  # build, tests (python3 runs the layer check; git gives the build number of a checkout; strace shows which
  # files the installed program opens), benchmarks
  cmake g++ make pkg-config python3 git strace libgtest-dev libgmock-dev libbenchmark-dev
  # JSON, sound files, resampling, FFT
  nlohmann-json3-dev libsndfile1-dev libsamplerate0-dev libfftw3-dev
  # drawing, text (GLib for Unicode text) and fonts
  libcairo2-dev libpango1.0-dev libglib2.0-dev
  fonts-jetbrains-mono fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fontconfig
  # windows and input
  libx11-dev libxi-dev libxtst-dev xvfb xauth
  # audio and MIDI devices
  librtaudio-dev librtmidi-dev libjack-jackd2-dev
  # plug-in format, test host and tools
  lv2-dev liblilv-dev lilv-utils sordi serdi jalv jackd2
  # standard MIDI files
  libsmf-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "k72: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
log="${K72_DEPS_LOG:-}"
if [ -z "$log" ]; then
  echo "k72: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  exit 0
fi
echo "k72: installing ${#missing[@]} missing Debian package(s); their output goes to $log" >&2
if ! { echo "k72: installing ${missing[*]}" && apt-get update -qq &&
       apt-get install -y -qq --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "k72: installing the packages failed; the whole output is in $log" >&2
  exit 1
fi
