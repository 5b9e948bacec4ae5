#!/usr/bin/env bash
# Installs the Debian packages Korvix needs, and nothing when they are all present.
#   scripts/install-deps.sh run    what building and playing the game needs
#   scripts/install-deps.sh test   that, plus what the tests, the benchmarks and the Debian
#                                  package need
#   scripts/install-deps.sh bench  that, plus Debian's large soundfont, which the window
#                                  benchmark measures the music with beside the small one.
#                                  Installing it makes it the system's default soundfont.
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-xinput-dev libfontconfig-dev
  libfluidsynth-dev libpulse-dev timgm6mb-soundfont abcmidi libgif-dev
  fonts-liberation fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-xcffib python3-pil python3-psutil python3-debian
  xvfb xauth openbox libxcb-record0-dev libxcb-xtest0-dev weston qt6-wayland
  clang-format pulseaudio pulseaudio-utils
  fonts-liberation2 fonts-noto-core
  dpkg-dev build-essential debhelper file desktop-file-utils appstream groff-base lintian
)
# Installed without their recommends, which the tests do not need: PipeWire as Debian 12's GNOME
# and KDE run it, which the tests start on a session bus of their own. On a bare Debian 12 that
# is 41 packages and 27 MB installed; with the recommends 60 and 82 MB, rtkit, polkit and a
# systemd user session among them.
lean_test_packages=(
  pipewire pipewire-pulse wireplumber dbus-daemon
)
bench_packages=(
  fluid-soundfont-gm
)

lean=()
case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}"); lean=("${lean_test_packages[@]}") ;;
  bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}")
         lean=("${lean_test_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

# The packages of the list given as arguments that are not installed.
missing_of() {
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || echo "$package"
  done
}
mapfile -t missing < <(missing_of "${wanted[@]}")
mapfile -t missing_lean < <(missing_of "${lean[@]}")
all_missing=("${missing[@]}" "${missing_lean[@]}")
[[ ${#all_missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${all_missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
"${as_root[@]}" apt-get update -qq
[[ ${#missing[@]} -eq 0 ]] || "${install[@]}" "${missing[@]}"
[[ ${#missing_lean[@]} -eq 0 ]] || "${install[@]}" --no-install-recommends "${missing_lean[@]}"
