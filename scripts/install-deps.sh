#!/usr/bin/env bash
# Installs the Debian packages Korvix needs, and nothing when they are all present.
#   scripts/install-deps.sh run    what building and playing the game needs
#   scripts/install-deps.sh test   that, plus what the tests, the benchmarks and the Debian
#                                  package need, the screen reader and the desktops included
#   scripts/install-deps.sh bench  that, plus what the window benchmark measures the music
#                                  with: Debian's large soundfont beside the small one
#                                  (installing it makes it the system's default soundfont) and
#                                  FluidSynth's own program.
set -euo pipefail

run_packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-xinput-dev libfontconfig-dev
  libfluidsynth-dev libpulse-dev timgm6mb-soundfont abcmidi libgif-dev
  fonts-liberation fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-xcffib python3-pil python3-psutil python3-debian python3-fusepy
  xvfb xauth openbox dbus-daemon libxcb-record0-dev libxcb-xtest0-dev weston qt6-wayland
  clang-format pulseaudio pulseaudio-utils
  fonts-liberation2 fonts-noto-core
  # Tunes that no one here wrote, for the tune's reading.
  openttd-openmsx
  dpkg-dev build-essential debhelper file desktop-file-utils appstream groff-base lintian
)
# The rest of the test packages go in without their recommendations, which the tests do not need.
# PipeWire as Debian 12's GNOME and KDE run it, which the tests start on a session bus of their
# own: on a bare Debian 12, 41 packages and 27 MB installed; with the recommendations 60 and
# 82 MB, rtkit, polkit and a systemd user session among them.
pipewire_packages=(
  pipewire pipewire-pulse wireplumber
)
# The screen reader the end-to-end test listens through, with its speech and the accessibility
# bus, and the AT-SPI client that presses the about tab. Installed without what they recommend
# (a braille display's X client, sound icons): 51 packages and 84 MB beyond the rest, where
# Orca's recommendations would add 4 packages and 8.5 MB more.
screen_reader_packages=(
  orca speech-dispatcher-espeak-ng at-spi2-core python3-gi gir1.2-atspi-2.0
)
# The window managers and compositors of GNOME and KDE and a light one, for the test of the
# desktops (tests/e2e/test_desktop.py): KWin's recommendations are the whole Plasma desktop
# (apt-get -s on top of the packages above: 829 packages, 746 MB to download, with them; 206
# packages, 94 MB, without). Breeze is KWin's own title bar, which a KDE user has.
desktop_packages=(
  mutter metacity kwin-x11 kwin-wayland kwin-style-breeze xwayland dbus-bin
)
bench_packages=(
  fluid-soundfont-gm fluidsynth
)

bare=()  # installed without their recommendations
case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test)
    wanted=("${run_packages[@]}" "${test_packages[@]}")
    bare=("${pipewire_packages[@]}" "${screen_reader_packages[@]}" "${desktop_packages[@]}") ;;
  bench)
    wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}")
    bare=("${pipewire_packages[@]}" "${screen_reader_packages[@]}" "${desktop_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

# The packages of a list that are not installed yet.
missing_of() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || echo "$package"
  done
}
mapfile -t missing < <(missing_of "${wanted[@]}")
mapfile -t missing_bare < <(missing_of "${bare[@]}")
all_missing=("${missing[@]}" "${missing_bare[@]}")
[[ ${#all_missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${all_missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
"${as_root[@]}" apt-get update -qq
if [[ ${#missing[@]} -gt 0 ]]; then
  "${install[@]}" "${missing[@]}"
fi
if [[ ${#missing_bare[@]} -gt 0 ]]; then
  "${install[@]}" --no-install-recommends "${missing_bare[@]}"
fi
