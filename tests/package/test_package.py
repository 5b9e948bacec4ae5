"""The game's Debian package as dpkg-buildpackage built it (test_build.py), read with
python3-debian, unpacked and run.

    KORVIX_SOURCE_DIR=. KORVIX_PACKAGE_DIR=build/release/tests/package/debian \
        pytest tests/package/test_package.py --korvix build/release/app/korvix \
        --project-version 0.1.0 --package-version 0.1.0-1

The package must hold exactly the installed game: the program in /usr/lib/korvix with links to
its data folders "sound files" and "images" in /usr/share/korvix beside it (the files the build
made, the same bytes as those beside --korvix), the link /usr/games/korvix, the desktop file,
the metainfo, the hicolor icons, the manual page, the copyright file, the changelog and
lintian's overrides. Its dependencies cover every library the program links, Qt's xcb and GIF
plugins, FluidSynth's library (opened at run time), Liberation Sans and a General MIDI
soundfont, and it recommends Qt's Wayland plugin. Its -dbgsym package holds the program's
symbols, found by the program's build id. The package's autopkgtest (debian/tests/control),
run on the game unpacked into a scratch folder, starts it through the link and plays.
"""

import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree

import pytest
from debian import deb822, debfile
from debian.deb822 import PkgRelation
from PIL import Image

from harness.desk import step
import source_package

PROGRAM_DIR = "usr/lib/korvix"
PROGRAM = f"{PROGRAM_DIR}/korvix"
DATA_DIR = "usr/share/korvix"
LINK = "usr/games/korvix"
# Each link of the package and where it leads.
LINK_TARGETS = {LINK: "../lib/korvix/korvix",
                f"{PROGRAM_DIR}/sound files": "../../share/korvix/sound files",
                f"{PROGRAM_DIR}/images": "../../share/korvix/images"}
APP_ID = "io.github.korvix.Korvix"
DESKTOP_FILE = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
MANUAL_PAGE = "usr/share/man/man6/korvix.6.gz"
COPYRIGHT = "usr/share/doc/korvix/copyright"
CHANGELOG = "usr/share/doc/korvix/changelog.Debian.gz"
LINTIAN_OVERRIDES = "usr/share/lintian/overrides/korvix"
ABOUT_PICTURES = {"about2.gif": (351, 359), "about2@2x.gif": (702, 718)}
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# Opened at run time, so not among the linked libraries.
FLUIDSYNTH = "libfluidsynth.so.3"
PULSEAUDIO = "libpulse.so.0"
SOUNDFONT = "sf2-soundfont-gm"  # provided by each of Debian's General MIDI soundfonts
FONT_PACKAGE = "fonts-liberation"
WAYLAND_PLUGIN = "*/platforms/libqwayland-generic.so"
# What the autopkgtest starts: the game as the package installs it.
INSTALLED_LINK = f"/{LINK}"


run = source_package.run


@pytest.fixture(scope="module")
def work():
    folder = tempfile.mkdtemp(prefix="korvix-package-")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def given(request, option):
    """An option's value; the test is skipped when the run was not given it."""
    value = request.config.getoption(option)
    if value is None:
        pytest.skip(f"no {option} given")
    return value


@pytest.fixture(scope="module")
def version(request):
    """The project's version, which the metainfo's latest release names."""
    return given(request, "--project-version")


@pytest.fixture(scope="module")
def package_version(request):
    """The package's: the project's version and the package's revision of it."""
    return given(request, "--package-version")


@pytest.fixture(scope="module")
def source():
    return source_package.folder_of("KORVIX_SOURCE_DIR")


@pytest.fixture(scope="module")
def built(source):
    """What test_build.py built."""
    return source_package.built_in(source_package.folder_of("KORVIX_PACKAGE_DIR"), source)


@pytest.fixture(scope="module")
def package(built):
    return debfile.DebFile(built.deb("korvix"))


@pytest.fixture(scope="module")
def root(package, work):
    """The package's files unpacked into a scratch root."""
    unpacked = os.path.join(work, "root")
    package.data.tgz().extractall(unpacked)
    return unpacked


@pytest.fixture(scope="module")
def program_dir(korvix):
    """The built program's folder, with the data the build put beside it."""
    return os.path.dirname(korvix)


@pytest.fixture(scope="module")
def expected(program_dir):
    """The package's files (paths without the leading "./") and what each must be: a
    (width, height) for a picture, "link" for a link, None otherwise. The tunes are those the
    build made in "sound files"."""
    files = {PROGRAM: None, DESKTOP_FILE: None, METAINFO: None, MANUAL_PAGE: None,
             COPYRIGHT: None, CHANGELOG: None, LINTIAN_OVERRIDES: None}
    files.update({link: "link" for link in LINK_TARGETS})
    tunes = os.listdir(os.path.join(program_dir, "sound files"))
    assert tunes, "the build made no tunes"
    files.update({f"{DATA_DIR}/sound files/{name}": None for name in tunes})
    files.update({f"{DATA_DIR}/images/{name}": size for name, size in ABOUT_PICTURES.items()})
    files.update({f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png": (n, n)
                  for n in ICON_SIZES})
    files[f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"] = None
    return files


def test_holds_the_installed_game(package, expected):
    entries = {member.name.removeprefix("./"): member
               for member in package.data.tgz().getmembers() if not member.isdir()}
    missing = sorted(set(expected) - set(entries))
    extra = sorted(set(entries) - set(expected))
    assert not missing and not extra, (
        f"the package's files differ from the installed game's: missing {missing}, "
        f"not expected {extra}")
    for path, member in entries.items():
        mode = stat.filemode(member.mode | (stat.S_IFLNK if member.issym() else stat.S_IFREG))
        assert f"{member.uname}/{member.gname}" == "root/root", \
            f"{path} belongs to {member.uname}/{member.gname}"
        if expected[path] == "link":
            assert member.issym() and member.linkname == LINK_TARGETS[path], \
                f"{path} is {mode} -> {member.linkname}, not a link to {LINK_TARGETS[path]}"
        elif path == PROGRAM:
            assert mode == "-rwxr-xr-x", f"the program's mode is {mode}"
        else:
            assert mode == "-rw-r--r--", f"{path} has the mode {mode}"
    step(f"the package holds the {len(entries)} files of the installed game, owned by root")


def test_unpacked_files_are_the_builds(root, expected, program_dir, version):
    for path, wanted in expected.items():
        if isinstance(wanted, tuple):
            with Image.open(os.path.join(root, path)) as picture:
                assert picture.format in ("PNG", "GIF"), f"{path} is a {picture.format}"
                assert picture.size == wanted, \
                    f"{path} is {picture.size[0]} x {picture.size[1]}, not {wanted[0]} x {wanted[1]}"
    # The data are the files the build put beside the program, unchanged.
    for path in expected:
        if path.startswith((f"{DATA_DIR}/sound files/", f"{DATA_DIR}/images/")):
            built = os.path.join(program_dir, os.path.relpath(path, DATA_DIR))
            with open(built, "rb") as a, open(os.path.join(root, path), "rb") as b:
                assert a.read() == b.read(), f"{path} differs from the build's {built}"
    assert os.path.realpath(os.path.join(root, LINK)) == os.path.join(root, PROGRAM), \
        f"{LINK} does not lead to {PROGRAM} in the unpacked tree"
    with gzip.open(os.path.join(root, MANUAL_PAGE), "rt") as f:
        assert f.read().startswith(".TH KORVIX 6 "), "the manual page is not korvix(6)"
    release = ElementTree.parse(os.path.join(root, METAINFO)).find("releases/release")
    latest = None if release is None else release.get("version")
    assert latest == version, \
        f"the metainfo's latest release is {latest}, the package's version {version}"


def linked_libraries(program):
    """The libraries the program names, once it is checked to look for them in no folder of
    its own (such as the build tree's)."""
    dynamic = run("readelf", "-d", program)
    assert not re.search(r"\((RPATH|RUNPATH)\)", dynamic), \
        f"the installed program has a search path for libraries:\n{dynamic}"
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def packages_shipping(pattern):
    """The packages that ship a file matching the dpkg -S pattern."""
    found = set()
    for line in run("dpkg", "-S", pattern).splitlines():
        names, _, _ = line.partition(": ")
        found.update(name.strip().split(":")[0] for name in names.split(","))
    return found


def test_control_fields_and_dependencies(package, root, package_version):
    fields = package.debcontrol()
    architecture = run("dpkg", "--print-architecture").strip()
    for field, wanted in (("Package", "korvix"), ("Version", package_version),
                          ("Architecture", architecture), ("Section", "games")):
        assert fields.get(field) == wanted, f"{field}: {fields.get(field)}, not {wanted}"
    depends = fields.get("Depends", "")
    # Each group of alternatives as a set of names, without versions.
    groups = [{alternative["name"] for alternative in group}
              for group in PkgRelation.parse_relations(depends)]
    names = set().union(*groups)

    needed = {"Liberation Sans, the window's font": {FONT_PACKAGE},
              "FluidSynth, opened when the music is first wanted":
                  packages_shipping(f"*/{FLUIDSYNTH}"),
              "the PulseAudio client library, opened when the music is first played aloud":
                  packages_shipping(f"*/{PULSEAUDIO}"),
              "Qt's xcb platform plugin": packages_shipping("*/platforms/libqxcb.so"),
              "Qt's GIF reader": packages_shipping("*/imageformats/libqgif.so")}
    for library in linked_libraries(os.path.join(root, PROGRAM)):
        needed[library] = packages_shipping(f"*/{library}")
    for what, shipping in needed.items():
        assert shipping & names, f"none of {sorted(shipping)}, for {what}, is in Depends: {depends}"
    assert any(SOUNDFONT in group for group in groups), \
        f"no General MIDI soundfont ({SOUNDFONT}) in Depends: {depends}"
    assert not any(name.startswith("fonts-dejavu") for name in names), \
        f"DejaVu, a font of the build only, is in Depends: {depends}"
    recommends = fields.get("Recommends", "")
    recommended = {alternative["name"] for group in PkgRelation.parse_relations(recommends)
                   for alternative in group}
    assert packages_shipping(WAYLAND_PLUGIN) & recommended, \
        f"Qt's Wayland plugin is not recommended: Recommends: {recommends}"
    step(f"{fields['Package']} {fields['Version']} {fields['Architecture']}, Depends: {depends}, "
         f"Recommends: {recommends}")


def readelf(*arguments):
    return run("readelf", "-W", *arguments)


def test_debug_symbols_are_in_the_dbgsym_package(built, package, root, tmp_path):
    program = os.path.join(root, PROGRAM)
    assert ".debug_info" not in readelf("-S", program), "the program is not stripped"
    build_id = re.search(r"Build ID: ([0-9a-f]+)", readelf("-n", program)).group(1)
    symbols = debfile.DebFile(built.deb("korvix-dbgsym"))
    depends = symbols.debcontrol()["Depends"]
    wanted = f"korvix (= {package.debcontrol()['Version']})"
    assert depends == wanted, f"korvix-dbgsym's Depends: {depends}, not {wanted}"
    path = f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
    names = [member.name.removeprefix("./") for member in symbols.data.tgz().getmembers()
             if member.isfile()]
    assert names == [path], f"korvix-dbgsym holds {names}, not the program's symbols at {path}"
    symbols.data.tgz().extract(f"./{path}", tmp_path)
    debug = os.path.join(tmp_path, path)
    assert ".debug_info" in readelf("-S", debug), f"{path} has no debug information"
    # The game's own procedures, by name.
    assert "winnerchecking" in readelf("--syms", "--demangle", debug), \
        f"{path} does not name the game's procedures"
    step(f"korvix-dbgsym holds the symbols of build {build_id}")


def test_autopkgtest_plays_the_unpacked_game(built, root, tmp_path):
    """The autopkgtest's own command, run in the unpacked source package as autopkgtest runs
    it, on the game unpacked into a scratch folder in place of the installed one."""
    tree = os.path.join(tmp_path, "source")
    run("dpkg-source", "--extract", built.dsc, tree)
    with open(os.path.join(tree, "debian", "tests", "control")) as f:
        tests = list(deb822.Deb822.iter_paragraphs(f))
    assert len(tests) == 1, f"debian/tests/control has {len(tests)} tests"
    command, depends = tests[0]["Test-Command"], tests[0]["Depends"]
    assert "@" in [name.strip() for name in depends.split(",")], \
        f"the autopkgtest does not install the package: Depends: {depends}"
    assert INSTALLED_LINK in command, f"the autopkgtest does not start {INSTALLED_LINK}"
    done = subprocess.run(["sh", "-c", command.replace(INSTALLED_LINK, os.path.join(root, LINK))],
                          cwd=tree, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    # autopkgtest fails a test that writes to standard error.
    assert done.returncode == 0 and not done.stderr, \
        f"{command} failed ({done.returncode}):\n{done.stdout}{done.stderr}"
    step(f"the autopkgtest passed: {done.stdout.strip().splitlines()[-1]}")
