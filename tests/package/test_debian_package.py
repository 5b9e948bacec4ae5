"""What Debian asks of the game's packages, and what `cmake --install` puts in place.

    KORVIX_SOURCE_DIR=. KORVIX_PACKAGE_DIR=build/release/tests/package/debian \
    KORVIX_BUILD_TREE=build/release KORVIX_ELSEWHERE=build/release/tests/package/elsewhere \
        python3 -m pytest tests/package/test_debian_package.py -k "not install"
    KORVIX_SOURCE_DIR=. KORVIX_INSTALL_TREE=build/sanitize \
        python3 -m pytest tests/package/test_debian_package.py -k install

The packages are those test_build.py built with dpkg-buildpackage, checked as Debian would:
lintian finds nothing at all in the source package or in the binary ones (their .changes); the
program is hardened (relro, bindnow, PIE, the stack protector, fortified calls) and carries no
compiler notes; every file is stamped with the date of the changelog's latest entry; a second
build of the same source, copied to another folder and built there at another time, under
another umask, time zone and locale and with another number of jobs, gives packages of the same
bytes. The copy and its build stay in KORVIX_ELSEWHERE, so that later runs rebuild only what
changed. The data the package carries are those the build tree (KORVIX_BUILD_TREE) put beside
its program.

The launcher lies in /usr/games, the data in /usr/share/korvix with links to them beside the
program. `cmake --install` of the install tree (one of the default layout) keeps bin/ at its
default prefix, and the README's recipe for removing an install leaves nothing of the game
behind.
"""

import email.utils
import gzip
import os
import re
import subprocess

import pytest
from debian import debfile

import source_package
from source_package import folder_of, latest_entry, run

APP_ID = "io.github.korvix.Korvix"
PROGRAM = "usr/lib/korvix/korvix"
# Every tag lintian can show, pedantic and experimental ones included, fails: what the packages
# mean to differ in they say in their overrides, with the reason (debian/source/lintian-overrides
# for the source, debian/korvix.lintian-overrides for the game's package).
LINTIAN = ("lintian", "--display-info", "--display-experimental", "--pedantic",
           "--fail-on", "error,warning,info,pedantic,experimental", "--tag-display-limit", "0")
# The second build's differences from the first, beside its folder and its time: a few of those
# Debian's reprotest makes.
ELSEWHERE = {"umask": 0o002, "env": {"TZ": "Pacific/Kiritimati", "LC_ALL": "C", "LANGUAGE": ""}}


@pytest.fixture(scope="module")
def source():
    return folder_of("KORVIX_SOURCE_DIR")


@pytest.fixture(scope="module")
def build_tree():
    return folder_of("KORVIX_BUILD_TREE")


@pytest.fixture(scope="module")
def install_tree():
    return folder_of("KORVIX_INSTALL_TREE")


@pytest.fixture(scope="module")
def built(source):
    """What test_build.py built."""
    return source_package.built_in(folder_of("KORVIX_PACKAGE_DIR"), source)


@pytest.fixture(scope="module")
def package(built):
    return built.deb("korvix")


@pytest.fixture(scope="module")
def root(package, tmp_path_factory):
    """The package unpacked, as dpkg would install it."""
    folder = str(tmp_path_factory.mktemp("root"))
    run("dpkg-deb", "-x", package, folder)
    return folder


@pytest.fixture(scope="module")
def deb(package):
    return debfile.DebFile(package)


def test_lintian_finds_nothing(built):
    done = subprocess.run([*LINTIAN, built.dsc, built.changes], capture_output=True, text=True)
    # As root it warns about that on standard error; the findings come on standard output.
    assert done.returncode == 0 and done.stdout == "", f"lintian:\n{done.stdout}{done.stderr}"


def test_changelog_is_the_sources_and_names_the_packages_version(source, deb, root):
    with open(os.path.join(source, "debian", "changelog"), "rb") as f:
        written = f.read()
    with gzip.open(os.path.join(root, "usr/share/doc/korvix/changelog.Debian.gz")) as f:
        assert f.read() == written
    assert str(latest_entry(source).version) == deb.debcontrol()["Version"]


def test_every_file_is_stamped_with_the_changelogs_date(source, deb):
    date = int(email.utils.parsedate_to_datetime(latest_entry(source).date).timestamp())
    for part in (deb.data, deb.control):
        stamps = {member.name: member.mtime for member in part.tgz().getmembers()}
        other = {name: stamp for name, stamp in stamps.items() if stamp != date}
        assert not other, f"stamped otherwise than {date}: {other}"


def test_a_second_build_elsewhere_gives_the_same_bytes(source, built):
    elsewhere = os.path.join(folder_of("KORVIX_ELSEWHERE"), "again")
    again = source_package.build_binary_packages(source, elsewhere, **ELSEWHERE)
    for package in ("korvix", "korvix-dbgsym"):
        ours, theirs = built.deb(package), again.deb(package)
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            if a.read() == b.read():
                continue
        ours_sums = debfile.DebFile(ours).md5sums(encoding="utf-8")
        theirs_sums = debfile.DebFile(theirs).md5sums(encoding="utf-8")
        differ = sorted(name for name in ours_sums.keys() | theirs_sums.keys()
                        if ours_sums.get(name) != theirs_sums.get(name))
        pytest.fail(f"{theirs} differs from {ours}; files that differ: "
                    f"{differ or 'none (the archive itself does)'}")


def readelf(*arguments):
    return run("readelf", "-W", *arguments)


# What each check of the program looks for in readelf's report, and the fault it guards.
HARDENING = [
    ("relro: read-only relocations", ("-l",), r"\bGNU_RELRO\b"),
    ("bindnow: bound at start", ("-d",), r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b"),
    ("PIE: placed anywhere", ("-h",), r"Type:\s+DYN \(Position-Independent"),
    ("the stack protector", ("--dyn-syms",), r"\b__stack_chk_fail\b"),
    ("fortified calls", ("--dyn-syms",), r"\b__(?!stack_)\w+_chk\b"),
]


@pytest.mark.parametrize("what, arguments, pattern", HARDENING, ids=[h[0] for h in HARDENING])
def test_program_is_hardened(root, what, arguments, pattern):
    report = readelf(*arguments, os.path.join(root, PROGRAM))
    assert re.search(pattern, report), f"no {what} in readelf {' '.join(arguments)}:\n{report}"


def test_program_carries_no_compiler_notes_and_no_build_folder(source, built, root):
    program = os.path.join(root, PROGRAM)
    sections = readelf("-S", program)
    assert not re.search(r"\s\.comment\s", sections), sections
    with open(program, "rb") as f:
        content = f.read()
    for folder in (source, built.tree):
        assert folder.encode() not in content, f"the program names {folder}"


def built_data(tree, folder):
    """What the build put in one of the data folders beside the program: the tunes and pictures
    the package must carry."""
    return sorted(os.listdir(os.path.join(tree, "app", folder)))


# Each link of the package, where it leads, and the build's data folder found through it.
LINKS = [
    ("usr/games/korvix", "../lib/korvix/korvix", None),
    ("usr/lib/korvix/sound files", "../../share/korvix/sound files", "sound files"),
    ("usr/lib/korvix/images", "../../share/korvix/images", "images"),
]


@pytest.mark.parametrize("link, target, data", LINKS, ids=[link for link, _, _ in LINKS])
def test_links_lead_to_the_program_and_its_data(root, build_tree, link, target, data):
    path = os.path.join(root, link)
    assert os.path.islink(path) and os.readlink(path) == target
    for name in built_data(build_tree, data) if data else ():
        assert os.path.isfile(os.path.join(path, name)), f"{name} is not found through {link}"


def test_data_lie_in_usr_share_and_nothing_in_usr_bin(root, build_tree):
    data = os.path.join(root, "usr/share/korvix")
    for folder in ("sound files", "images"):
        place = os.path.join(data, folder)
        assert not os.path.islink(place)
        assert sorted(os.listdir(place)) == built_data(build_tree, folder)
    assert not os.path.exists(os.path.join(root, "usr/bin"))


def test_install_at_the_default_prefix_keeps_bin(install_tree, tmp_path):
    run("cmake", "--install", install_tree, env={**os.environ, "DESTDIR": str(tmp_path)})
    prefix = os.path.join(tmp_path, "usr/local")
    link = os.path.join(prefix, "bin/korvix")
    assert os.readlink(link) == "../lib/korvix/korvix"
    assert os.path.realpath(link) == os.path.join(prefix, "lib/korvix/korvix")
    for name in built_data(install_tree, "sound files"):
        assert os.path.isfile(os.path.join(prefix, "lib/korvix/sound files", name))
    assert not os.path.exists(os.path.join(prefix, "games"))


def readme_uninstall_recipe(source):
    """The README's commands that remove an install: the block of them that reads the install's
    manifest."""
    with open(os.path.join(source, "README.md")) as f:
        blocks = re.findall(r"(?:^    \S.*\n)+", f.read(), re.M)
    recipes = [block for block in blocks if "install_manifest.txt" in block]
    assert len(recipes) == 1, f"the README has {len(recipes)} recipes for removing an install"
    return recipes[0]


def test_readme_recipe_removes_everything_an_install_put_in_place(source, install_tree, tmp_path):
    prefix = os.path.join(tmp_path, "prefix")
    run("cmake", "--install", install_tree, "--prefix", prefix)
    script = (readme_uninstall_recipe(source).replace("~/.local", prefix)
              .replace("build/play", install_tree))
    run("bash", "-euo", "pipefail", "-c", script)
    left = [os.path.join(folder, name) for folder, folders, files in os.walk(prefix)
            for name in files + [f for f in folders if os.path.islink(os.path.join(folder, f))]]
    assert not left, f"left behind:\n{chr(10).join(left)}\nby:\n{script}"
    for own in ("lib/korvix", "share/korvix", "share/doc/korvix"):
        assert not os.path.exists(os.path.join(prefix, own)), f"{own} is left"
