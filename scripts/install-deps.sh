#!/usr/bin/env bash
# Installs the Debian packages Korvix needs, and nothing when they are all present.
#   scripts/install-deps.sh run    what building and playing the game needs
#   scripts/install-deps.sh test   that, plus what the tests, the benchmarks and the Debian
#                                  package need
#   scripts/install-deps.sh bench  that, plus what the window benchmark measures the music
#                                  with: Debian's large soundfont beside the small one
#                                  (installing it makes it the system's default soundfont),
#                                  FluidSynth's own program, and PipeWire with its PulseAudio
#                                  server and WirePlumber, which the benchmark starts for itself.
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-xinput-dev
  libfluidsynth-dev libpulse-dev timgm6mb-soundfont abcmidi libgif-dev
  fonts-liberation fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-xcffib python3-pil python3-psutil python3-debian
  xvfb xauth openbox libxcb-record0-dev libxcb-xtest0-dev weston qt6-wayland
  clang-format pulseaudio pulseaudio-utils
  dpkg-dev build-essential debhelper file desktop-file-utils appstream groff-base lintian
)
bench_packages=(
  fluid-soundfont-gm fluidsynth pipewire-bin pipewire-pulse wireplumber dbus-daemon
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
