#!/usr/bin/env python3
"""The Debian package of Korvix, built, unpacked and run.

    package_test.py --cpack-config build/release/CPackConfig.cmake \
        --program-dir build/release/app --version 0.1.0 --tunes 1 --about-picture 1 --icons 1

Builds the package with CPack into a scratch folder, reads its control fields and its list of
contents (dpkg-deb -f, -c), unpacks it into a scratch root (dpkg-deb -x) and checks that:

- the package holds exactly the installed game: the program in /usr/lib/korvix with its data
  folders "sound files" and "images" beside it, the link /usr/bin/korvix, the desktop file, the
  metainfo, the hicolor icons, the manual page and the copyright file;
- the data are the build's own files, and the pictures and icons have their sizes;
- every library the program links, the package with Qt's xcb and GIF plugins and FluidSynth's
  library (opened at run time) are among its dependencies, with Liberation Sans and a General
  MIDI soundfont;
- the unpacked game, started through the link from an empty folder under a private Xvfb with
  openbox, shows its window, ticks "music", ends with "*" and status 0, and names neither
  "sound files" nor "images" on standard error: the game reports a tune or the about picture
  that it cannot find there, with its path.

--tunes, --about-picture and --icons say whether the build makes the tunes, the about pictures
and the icons (1 when it has the target that makes them); what it does not make yet is neither
required nor allowed in the package.
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import desk
import places
from desk import STEP_TIMEOUT, Failure, check, step, wait_until

PROGRAM_DIR = "usr/lib/korvix"
PROGRAM = f"{PROGRAM_DIR}/korvix"
LINK, LINK_TARGET = "usr/bin/korvix", "../lib/korvix/korvix"
APP_ID = "io.github.korvix.Korvix"
DESKTOP_FILE = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
MANUAL_PAGE = "usr/share/man/man6/korvix.6.gz"
COPYRIGHT = "usr/share/doc/korvix/copyright"
TUNES = ("rainman_theme.mid", "mortal compat.MID", "beverhio.mid", "kantina.mid")
ABOUT_PICTURES = {"about2.gif": (351, 359), "about2@2x.gif": (702, 718)}
ICON_SIZES = (16, 32, 48, 64, 128, 256)
FLUIDSYNTH = "libfluidsynth.so.3"  # opened at run time, so not among the linked libraries
SOUNDFONT = "sf2-soundfont-gm"  # provided by each of Debian's General MIDI soundfonts
FONT_PACKAGE = "fonts-liberation"
WHITE = (255, 255, 255)


def run(*command, **kwargs):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **kwargs)
    check(done.returncode == 0, f"{' '.join(command)} failed ({done.returncode}):\n"
          f"{done.stdout.decode(errors='replace')}{done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


# -- the package --

def build_package(cpack_config, out_dir):
    run("cpack", "-G", "DEB", "--config", cpack_config, "-B", out_dir)
    packages = glob.glob(os.path.join(out_dir, "*.deb"))
    check(len(packages) == 1, f"cpack made {packages}, not one package")
    step(f"built {os.path.basename(packages[0])}")
    return packages[0]


def expected_files(args):
    """The package's files (paths without the leading "./") and what each must be: a
    (width, height) for a picture, "link" for the link, None otherwise."""
    files = {PROGRAM: None, LINK: "link", DESKTOP_FILE: None, METAINFO: None,
             MANUAL_PAGE: None, COPYRIGHT: None}
    if args.tunes:
        files.update({f"{PROGRAM_DIR}/sound files/{name}": None for name in TUNES})
    if args.about_picture:
        files.update({f"{PROGRAM_DIR}/images/{name}": size
                      for name, size in ABOUT_PICTURES.items()})
    if args.icons:
        files.update({f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png": (n, n)
                      for n in ICON_SIZES})
        files[f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"] = None
    return files


def contents(package):
    """{path: (mode, owner, link target or None)} for everything but the folders."""
    entries = {}
    for line in run("dpkg-deb", "-c", package).splitlines():
        # -rw-r--r-- root/root      1791 2026-12-22 17:56 ./usr/share/...  [-> target]
        match = re.match(r"(\S+) (\S+)\s+\d+ \S+ \S+ \./(.*?)(?: -> (.*))?$", line)
        check(match, f"dpkg-deb -c gave a line this test cannot read: {line!r}")
        mode, owner, path, target = match.groups()
        if not mode.startswith("d"):
            entries[path] = (mode, owner, target)
    return entries


def check_contents(package, expected):
    entries = contents(package)
    missing = sorted(set(expected) - set(entries))
    extra = sorted(set(entries) - set(expected))
    check(not missing and not extra,
          f"the package's files differ from the installed game's: missing {missing}, "
          f"not expected {extra}")
    for path, (mode, owner, target) in entries.items():
        check(owner == "root/root", f"{path} belongs to {owner}")
        if expected[path] == "link":
            check(mode.startswith("l") and target == LINK_TARGET,
                  f"{path} is {mode} -> {target}, not a link to {LINK_TARGET}")
        elif path == PROGRAM:
            check(mode == "-rwxr-xr-x", f"the program's mode is {mode}")
        else:
            check(mode == "-rw-r--r--", f"{path} has the mode {mode}")
    step(f"the package holds the {len(entries)} files of the installed game, owned by root")


def picture_size(path):
    with open(path, "rb") as f:
        head = f.read(32)
    if head.startswith(b"\x89PNG\r\n\x1a\n"):
        return struct.unpack(">II", head[16:24])
    if head.startswith((b"GIF87a", b"GIF89a")):
        return struct.unpack("<HH", head[6:10])
    raise Failure(f"{path} is neither a PNG nor a GIF")


def check_unpacked(root, expected, program_dir, version):
    for path, wanted in expected.items():
        if isinstance(wanted, tuple):
            size = picture_size(os.path.join(root, path))
            check(size == wanted, f"{path} is {size[0]} x {size[1]}, not {wanted[0]} x {wanted[1]}")
    # The data are the files the build put beside the program, unchanged.
    for path in expected:
        if path.startswith((f"{PROGRAM_DIR}/sound files/", f"{PROGRAM_DIR}/images/")):
            built = os.path.join(program_dir, os.path.relpath(path, PROGRAM_DIR))
            with open(built, "rb") as a, open(os.path.join(root, path), "rb") as b:
                check(a.read() == b.read(), f"{path} differs from the build's {built}")
    check(os.path.realpath(os.path.join(root, LINK)) == os.path.join(root, PROGRAM),
          f"{LINK} does not lead to {PROGRAM} in the unpacked tree")
    with gzip.open(os.path.join(root, MANUAL_PAGE), "rt") as f:
        check(f.read().startswith(".TH KORVIX 6 "), "the manual page is not korvix(6)")
    with open(os.path.join(root, METAINFO)) as f:
        release = re.search(r'<release version="([^"]+)"', f.read())
    check(release and release.group(1) == version,
          f"the metainfo's latest release is {release and release.group(1)}, the package's "
          f"version {version}")
    step("the unpacked files are the build's, the pictures have their sizes, the link leads to "
         "the program")


def linked_libraries(program):
    """The libraries the program names, once it is checked to look for them in no folder of
    its own (such as the build tree's)."""
    dynamic = run("readelf", "-d", program)
    check(not re.search(r"\((RPATH|RUNPATH)\)", dynamic),
          f"the installed program has a search path for libraries:\n{dynamic}")
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def packages_shipping(pattern):
    """The packages that ship a file matching the dpkg -S pattern."""
    found = set()
    for line in run("dpkg", "-S", pattern).splitlines():
        names, _, _ = line.partition(": ")
        found.update(name.strip().split(":")[0] for name in names.split(","))
    return found


def check_control(package, version, libraries):
    fields = dict(re.findall(r"^(\w[\w-]*): (.*)$", run("dpkg-deb", "-f", package), re.M))
    architecture = run("dpkg", "--print-architecture").strip()
    for field, wanted in (("Package", "korvix"), ("Version", version),
                          ("Architecture", architecture), ("Section", "games")):
        check(fields.get(field) == wanted, f"{field}: {fields.get(field)}, not {wanted}")
    depends = fields.get("Depends", "")
    # Each group of alternatives as a set of names, without versions.
    groups = [{re.sub(r"[\s(].*", "", name.strip()).split(":")[0] for name in group.split("|")}
              for group in depends.split(",")]
    names = set().union(*groups)

    needed = {"Liberation Sans, the window's font": {FONT_PACKAGE},
              "FluidSynth, opened when the music is first wanted":
                  packages_shipping(f"*/{FLUIDSYNTH}"),
              "Qt's xcb platform plugin": packages_shipping("*/platforms/libqxcb.so"),
              "Qt's GIF reader": packages_shipping("*/imageformats/libqgif.so")}
    for library in libraries:
        needed[library] = packages_shipping(f"*/{library}")
    for what, shipping in needed.items():
        check(shipping & names, f"none of {sorted(shipping)}, for {what}, is in Depends: {depends}")
    check(any(SOUNDFONT in group for group in groups),
          f"no General MIDI soundfont ({SOUNDFONT}) in Depends: {depends}")
    check(not any(name.startswith("fonts-dejavu") for name in names),
          f"DejaVu, a font of the build only, is in Depends: {depends}")
    step(f"{fields['Package']} {fields['Version']} {fields['Architecture']}, Depends: {depends}")


# -- the unpacked game, run --

def music_ticked(picture):
    _, _, width, height = places.MUSIC_BOX_INSIDE
    return picture.count(places.MUSIC_BOX_INSIDE, WHITE) < 0.8 * width * height


def run_game(root, work):
    elsewhere = os.path.join(work, "elsewhere")
    os.mkdir(elsewhere)
    with desk.Desk("package-deb") as on_desk:
        # Through the link, from a folder that has nothing of the game's.
        game = on_desk.start_game(os.path.join(root, LINK), cwd=elsewhere)
        step(f"the game started through {LINK} in {elsewhere}: {game.window}")
        # The window moves to the middle once openbox has framed it; a click before that can
        # land where it stood.
        wait_until(game.window.centred, STEP_TIMEOUT, "the window centred on the screen")
        wait_until(lambda: not music_ticked(game.window.shot()), STEP_TIMEOUT,
                   '"music" shown, not ticked')
        # Ticking "music" opens a tune from "sound files" (the about picture was opened at
        # start-up).
        game.window.click(*places.centre(places.MUSIC_BOX_INSIDE))
        wait_until(lambda: music_ticked(game.window.shot()), STEP_TIMEOUT, '"music" ticked')
        step('"music" ticked')
        game.window.click(*places.centre(places.END_BUTTON))
        game.wait_for_exit(STEP_TIMEOUT, 'a click on "*"')
        errors = game.stderr()
    for folder in ("sound files", "images"):
        check(folder not in errors,
              f'the installed game did not find a file in "{folder}":\n{errors}')
    said = f"; its standard error:\n{errors.rstrip()}" if errors.strip() else ""
    step(f'no file of "sound files" or "images" was reported missing{said}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpack-config", required=True)
    parser.add_argument("--program-dir", required=True, help="the built program's folder")
    parser.add_argument("--version", required=True, help="the project's version")
    for name in ("tunes", "about-picture", "icons"):
        parser.add_argument(f"--{name}", type=int, choices=(0, 1), required=True,
                            help=f"1 when the build makes the {name.replace('-', ' ')}")
    args = parser.parse_args()
    missing = desk.missing_tools(("cpack", "dpkg-deb", "readelf", *desk.TOOLS))
    if missing:
        print(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)",
              file=sys.stderr)
        return 1
    for name, made in (("tunes", args.tunes), ("about pictures", args.about_picture),
                       ("icons", args.icons)):
        if not made:
            step(f"the build makes no {name} yet: the package must hold none")
    desk.end_on_signals()

    work = tempfile.mkdtemp(prefix="korvix-package-")
    try:
        package = build_package(os.path.abspath(args.cpack_config), os.path.join(work, "out"))
        expected = expected_files(args)
        check_contents(package, expected)
        root = os.path.join(work, "root")
        run("dpkg-deb", "-x", package, root)
        check_unpacked(root, expected, os.path.abspath(args.program_dir), args.version)
        check_control(package, args.version, linked_libraries(os.path.join(root, PROGRAM)))
        run_game(root, work)
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
