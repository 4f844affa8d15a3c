#!/usr/bin/env bash
# Installs every Debian package K-72 needs to build, test and run. Idempotent and non-interactive:
# it asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  # build, tests (python3 runs the layer check; git gives the build number of a checkout), benchmarks
  cmake g++ make pkg-config python3 git libgtest-dev libgmock-dev libbenchmark-dev
  # JSON, sound files, resampling, FFT
  nlohmann-json3-dev libsndfile1-dev libsamplerate0-dev libfftw3-dev
  # drawing, text (GLib for Unicode text) and fonts
  libcairo2-dev libpango1.0-dev libglib2.0-dev fonts-jetbrains-mono fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fontconfig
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

echo "k72: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
