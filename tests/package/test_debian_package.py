"""What Debian asks of the game's package, and what `cmake --install` puts in place.

    KORVIX_SOURCE_DIR=. KORVIX_PACKAGE_TREE=build/release \
    KORVIX_ELSEWHERE=build/release/tests/package/elsewhere \
        python3 -m pytest tests/package/test_debian_package.py -k "not install"
    KORVIX_SOURCE_DIR=. KORVIX_INSTALL_TREE=build/sanitize \
        python3 -m pytest tests/package/test_debian_package.py -k install

The package is made with cpack from the package tree (the release preset's, built), as the
README makes it, and checked as Debian would: lintian finds nothing at all; the program is hardened
(relro, bindnow, PIE, the stack protector, fortified calls) and carries no compiler notes; every
file is stamped with the date of the changelog's latest entry; a second build of the same source,
copied to another folder and built there at another time, gives a package of the same bytes. The
copy and its build stay in KORVIX_ELSEWHERE, so that later runs rebuild only what changed.

The launcher lies in /usr/games, the data in /usr/share/korvix with links to them beside the
program. `cmake --install` of the install tree (one of the default layout) keeps bin/ at its
default prefix, and the README's recipe for removing an install leaves nothing of the game
behind.
"""

import email.utils
import gzip
import os
import re
import shutil
import subprocess
import pytest
from debian import changelog, debfile

APP_ID = "io.github.korvix.Korvix"
PROGRAM = "usr/lib/korvix/korvix"
# Every tag lintian can show, pedantic and experimental ones included, fails: what the package
# means to differ in it says in its overrides, with the reason (packaging/lintian-overrides).
LINTIAN = ("lintian", "--display-info", "--display-experimental", "--pedantic",
           "--fail-on", "error,warning,info,pedantic,experimental", "--tag-display-limit", "0")


def folder_of(variable):
    """The folder an environment variable names (see this file's first lines)."""
    if variable not in os.environ:
        pytest.fail(f"{variable} is not set (see the first lines of {__file__})")
    return os.path.abspath(os.environ[variable])


def run(*command, **kwargs):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          **kwargs)
    assert done.returncode == 0, (f"{' '.join(command)} failed ({done.returncode}):\n"
                                  f"{done.stdout}{done.stderr}")
    return done.stdout


def without_source_date():
    """The environment as the README's line runs in it: the package takes its date from the
    changelog, not from the caller."""
    return {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}


def make_package(tree, out_dir):
    run("cpack", "-G", "DEB", "--config", os.path.join(tree, "CPackConfig.cmake"), "-B", out_dir,
        env=without_source_date())
    packages = [name for name in os.listdir(out_dir) if name.endswith(".deb")]
    assert len(packages) == 1, f"cpack made {packages}, not one package"
    return os.path.join(out_dir, packages[0])


def sync_source(source, copy):
    """Makes `copy` hold the source's files as they are, build trees and Git apart, and keeps
    the files that did not change untouched, so that a build there only redoes what changed."""
    skipped = {".git", ".cache", "__pycache__"}
    wanted = set()
    for folder, folders, files in os.walk(source):
        folders[:] = [name for name in folders if name not in skipped and
                      not (folder == source and name.startswith("build"))]
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), source)
            wanted.add(path)
            mine, theirs = os.path.join(copy, path), os.path.join(source, path)
            stat = os.stat(theirs)
            if (not os.path.exists(mine) or os.stat(mine).st_size != stat.st_size
                    or os.stat(mine).st_mtime_ns != stat.st_mtime_ns):
                os.makedirs(os.path.dirname(mine), exist_ok=True)
                shutil.copy2(theirs, mine)
    for folder, folders, files in os.walk(copy):
        folders[:] = [name for name in folders if not (folder == copy and name == "build")]
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), copy)
            if path not in wanted:
                os.remove(os.path.join(copy, path))


@pytest.fixture(scope="module")
def source():
    return folder_of("KORVIX_SOURCE_DIR")


@pytest.fixture(scope="module")
def package_tree():
    return folder_of("KORVIX_PACKAGE_TREE")


@pytest.fixture(scope="module")
def install_tree():
    return folder_of("KORVIX_INSTALL_TREE")


@pytest.fixture(scope="module")
def package(package_tree, tmp_path_factory):
    return make_package(package_tree, str(tmp_path_factory.mktemp("package")))


@pytest.fixture(scope="module")
def root(package, tmp_path_factory):
    """The package unpacked, as dpkg would install it."""
    folder = str(tmp_path_factory.mktemp("root"))
    run("dpkg-deb", "-x", package, folder)
    return folder


@pytest.fixture(scope="module")
def deb(package):
    return debfile.DebFile(package)


def test_lintian_finds_nothing(package):
    done = subprocess.run([*LINTIAN, package], capture_output=True, text=True)
    # As root it warns about that on standard error; the findings come on standard output.
    assert done.returncode == 0 and done.stdout == "", f"lintian:\n{done.stdout}{done.stderr}"


def latest_entry(source):
    with open(os.path.join(source, "packaging", "changelog")) as f:
        return changelog.Changelog(f, max_blocks=1)


def test_changelog_is_the_sources_and_names_the_packages_version(source, deb, root):
    with open(os.path.join(source, "packaging", "changelog"), "rb") as f:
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


def test_a_second_build_elsewhere_gives_the_same_bytes(source, package, tmp_path_factory):
    copy = os.path.join(folder_of("KORVIX_ELSEWHERE"), "source")
    sync_source(source, copy)
    tree = os.path.join(copy, "build", "release")
    if not os.path.exists(os.path.join(tree, "CMakeCache.txt")):
        # The game alone: the tests and benchmarks change nothing in the package.
        run("cmake", "--preset", "release", "-DKORVIX_TESTS=OFF", "-DKORVIX_BENCHMARKS=OFF",
            cwd=copy, env=without_source_date())
    run("cmake", "--build", tree, "-j", str(os.cpu_count() or 2), env=without_source_date())
    again = make_package(tree, str(tmp_path_factory.mktemp("again")))
    with open(package, "rb") as a, open(again, "rb") as b:
        if a.read() == b.read():
            return
    ours = debfile.DebFile(package).md5sums(encoding="utf-8")
    theirs = debfile.DebFile(again).md5sums(encoding="utf-8")
    differ = sorted(name for name in ours.keys() | theirs.keys()
                    if ours.get(name) != theirs.get(name))
    pytest.fail(f"the package built in {copy} differs from {package}; files that differ: "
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


def test_program_carries_no_compiler_notes_and_no_build_folder(source, package_tree, root):
    program = os.path.join(root, PROGRAM)
    sections = readelf("-S", program)
    assert not re.search(r"\s\.comment\s", sections), sections
    with open(program, "rb") as f:
        content = f.read()
    for folder in (source, package_tree):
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
def test_links_lead_to_the_program_and_its_data(root, package_tree, link, target, data):
    path = os.path.join(root, link)
    assert os.path.islink(path) and os.readlink(path) == target
    for name in built_data(package_tree, data) if data else ():
        assert os.path.isfile(os.path.join(path, name)), f"{name} is not found through {link}"


def test_data_lie_in_usr_share_and_nothing_in_usr_bin(root, package_tree):
    data = os.path.join(root, "usr/share/korvix")
    for folder in ("sound files", "images"):
        place = os.path.join(data, folder)
        assert not os.path.islink(place)
        assert sorted(os.listdir(place)) == built_data(package_tree, folder)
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
