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
# The window managers and compositors of GNOME and KDE and a light one, for the test of the
# desktops (tests/e2e/test_desktop.py), without what they recommend: KWin's recommendations are
# the whole Plasma desktop (apt-get -s on top of the packages above: 829 packages, 746 MB to
# download, with them; 206 packages, 94 MB, without). Breeze is KWin's own title bar, which a
# KDE user has.
desktop_packages=(
  mutter metacity kwin-x11 kwin-wayland kwin-style-breeze xwayland dbus-daemon dbus-bin
)
bench_packages=(
  fluid-soundfont-gm
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}"); bare=() ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}"); bare=("${desktop_packages[@]}") ;;
  bench)
    wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}")
    bare=("${desktop_packages[@]}")
    ;;
  *) echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac

# The packages of a list that are not installed yet, into `missing`.
find_missing() {
  missing=()
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
  done
}
find_missing "${wanted[@]}"
missing_wanted=("${missing[@]}")
find_missing "${bare[@]}"
missing_bare=("${missing[@]}")
[[ ${#missing_wanted[@]} -eq 0 && ${#missing_bare[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing_wanted[*]} ${missing_bare[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
"${as_root[@]}" apt-get update -qq
if [[ ${#missing_wanted[@]} -gt 0 ]]; then
  "${install[@]}" "${missing_wanted[@]}"
fi
if [[ ${#missing_bare[@]} -gt 0 ]]; then
  "${install[@]}" --no-install-recommends "${missing_bare[@]}"
fi
