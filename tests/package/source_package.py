"""The game's Debian packages as dpkg-buildpackage builds them from a copy of the source.

A folder holds two copies of the source: `source/`, from which dpkg-source makes the source
package (the .dsc, its upstream tarball made from the source without debian/, and the
debian/ tarball), and `binary/`, in which dpkg-buildpackage builds the binary packages (korvix,
korvix-dbgsym, the .buildinfo and the .changes). The copies stay from one run to the next, and
the binary build is done again without cleaning, so that it redoes only what changed: the
first build of the game takes a minute or two, a later one seconds.

The tests that use this module find the folders in environment variables (folder_of).
"""

import email.utils
import os
import shutil
import stat
import subprocess
import tarfile

from debian import changelog, deb822

SOURCE_PACKAGE = "korvix"
# Neither source nor anything a package is made of: Git (a folder, or in a worktree a file),
# caches and the build trees.
SKIPPED = {".git", ".cache", "__pycache__"}
# What dpkg-source and dpkg-buildpackage write beside the tree they build.
OUTPUTS = (".dsc", ".tar.xz", ".deb", ".buildinfo", ".changes")
# The compilers run at once: at most four, as for every build on a shared machine.
JOBS = min(4, os.cpu_count() or 1)


def folder_of(variable):
    """The folder an environment variable names (see the first lines of each test file)."""
    if variable not in os.environ:
        raise RuntimeError(f"{variable} is not set (see the first lines of the test file)")
    return os.path.abspath(os.environ[variable])


def run(*command, **kwargs):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          **kwargs)
    assert done.returncode == 0, (f"{' '.join(command)} failed ({done.returncode}):\n"
                                  f"{done.stdout}{done.stderr}")
    return done.stdout


def latest_entry(source):
    with open(os.path.join(source, "debian", "changelog")) as f:
        return changelog.Changelog(f, max_blocks=1)


def source_files(source):
    """The source's files, as paths relative to it, in order."""
    found = []
    for folder, folders, files in os.walk(source):
        folders[:] = sorted(name for name in folders if name not in SKIPPED and
                            not (folder == source and name.startswith("build")))
        found.extend(os.path.relpath(os.path.join(folder, name), source)
                     for name in files if name not in SKIPPED)
    return sorted(found)


def sync_source(source, copy, umask=0o022):
    """Makes `copy` hold the source's files as they are, with the modes a checkout made under
    `umask` gives them. A file that did not change is left as it is, and so is everything the
    builds put there: only files copied earlier and since gone from the source are removed (the
    list of them is kept beside the copy)."""
    listed = f"{copy}.files"
    before = set()
    if os.path.exists(listed):
        with open(listed) as f:
            before = set(f.read().splitlines())
    files = source_files(source)
    previous = os.umask(umask)  # for the folders made here
    try:
        for path in files:
            theirs, mine = os.path.join(source, path), os.path.join(copy, path)
            status = os.stat(theirs)
            if (not os.path.exists(mine) or os.stat(mine).st_size != status.st_size
                    or os.stat(mine).st_mtime_ns != status.st_mtime_ns):
                os.makedirs(os.path.dirname(mine), exist_ok=True)
                shutil.copy2(theirs, mine)
                executable = status.st_mode & stat.S_IXUSR
                os.chmod(mine, (0o777 if executable else 0o666) & ~umask)
    finally:
        os.umask(previous)
    for path in before - set(files):
        if os.path.exists(os.path.join(copy, path)):
            os.remove(os.path.join(copy, path))
    with open(listed, "w") as f:
        f.write("\n".join(files) + "\n")


def write_upstream_tarball(source, path, top, mtime):
    """The release as its tarball holds it: the source's files but debian/, in the folder
    `top`, owned by root and stamped with the release's date."""
    files = [name for name in source_files(source) if not name.startswith("debian/")]
    folders = {""}
    for name in files:
        while (name := os.path.dirname(name)) not in folders:
            folders.add(name)

    def member(name, mode, kind, size=0):
        info = tarfile.TarInfo(os.path.join(top, name).rstrip("/"))
        info.type, info.mode, info.size, info.mtime = kind, mode, size, mtime
        info.uid, info.gid, info.uname, info.gname = 0, 0, "root", "root"
        return info

    with tarfile.open(path, "w:xz", format=tarfile.PAX_FORMAT) as tar:
        for folder in sorted(folders):
            tar.addfile(member(folder, 0o755, tarfile.DIRTYPE))
        for name in files:
            status = os.stat(os.path.join(source, name))
            mode = 0o755 if status.st_mode & stat.S_IXUSR else 0o644
            with open(os.path.join(source, name), "rb") as f:
                tar.addfile(member(name, mode, tarfile.REGTYPE, status.st_size), f)


def without_source_date():
    """The environment as a person's build runs in it: the package takes its date from the
    changelog, not from the caller."""
    return {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}


def remove_outputs(folder):
    """What an earlier build wrote in folder, so that nothing of it is taken for this one's."""
    for name in os.listdir(folder):
        if name.endswith(OUTPUTS):
            os.remove(os.path.join(folder, name))


def build_source_package(source, folder):
    """The source package, made by dpkg-source in folder/source; returns the .dsc."""
    entry = latest_entry(source)
    upstream = entry.upstream_version
    work = os.path.join(folder, "source")
    copy = os.path.join(work, f"{SOURCE_PACKAGE}-{upstream}")
    os.makedirs(work, exist_ok=True)
    remove_outputs(work)
    sync_source(source, copy)
    date = int(email.utils.parsedate_to_datetime(entry.date).timestamp())
    write_upstream_tarball(source, os.path.join(work, f"{SOURCE_PACKAGE}_{upstream}.orig.tar.xz"),
                           f"{SOURCE_PACKAGE}-{upstream}", date)
    run("dpkg-source", "--build", os.path.basename(copy), cwd=work, env=without_source_date())
    return os.path.join(work, f"{SOURCE_PACKAGE}_{entry.version}.dsc")


def forget_the_last_packaging(copy):
    """Takes away what debhelper made of the last build but the build tree (obj-*): the
    packages' staging folders, its logs and stamps. Left there, a staged file that the new build
    no longer makes (the symbols of a program built before, under its old build id) would be
    packaged again."""
    debian = os.path.join(copy, "debian")
    for name in os.listdir(debian):
        path = os.path.join(debian, name)
        if name in (".debhelper", SOURCE_PACKAGE, "tmp") and os.path.isdir(path):
            shutil.rmtree(path)
        elif name in ("files", "debhelper-build-stamp") or name.endswith(
                (".substvars", ".debhelper.log")):
            os.remove(path)


def build_binary_packages(source, folder, umask=0o022, env=None):
    """The binary packages, built by `dpkg-buildpackage -us -uc -b` in folder/binary from a copy
    made and built under `umask`, without the tests (the test suite runs them on its own trees).
    The build before is reused: its build tree is not cleaned, and what debhelper made of it
    goes, so that the build runs again, redoes what changed, and packages only what it made."""
    entry = latest_entry(source)
    work = os.path.join(folder, "binary")
    copy = os.path.join(work, f"{SOURCE_PACKAGE}-{entry.upstream_version}")
    os.makedirs(work, exist_ok=True)
    remove_outputs(work)
    sync_source(source, copy, umask)
    forget_the_last_packaging(copy)
    environment = {**without_source_date(), "DEB_BUILD_OPTIONS": f"nocheck parallel={JOBS}",
                   **(env or {})}
    run("dpkg-buildpackage", "-us", "-uc", "-b", "--no-pre-clean", "--build-profiles=nocheck",
        cwd=copy, env=environment, preexec_fn=lambda: os.umask(umask))
    return Built(work, entry)


class Built:
    """What the builds in a folder made: the .changes of the binary packages and the files it
    lists, the tree they were built in and, where one was made, the source package's .dsc."""

    def __init__(self, work, entry, dsc=None):
        architecture = run("dpkg", "--print-architecture").strip()
        self.tree = os.path.join(work, f"{SOURCE_PACKAGE}-{entry.upstream_version}")
        self.changes = os.path.join(work,
                                    f"{SOURCE_PACKAGE}_{entry.version}_{architecture}.changes")
        self.dsc = dsc
        with open(self.changes) as f:
            listed = [line["name"] for line in deb822.Changes(f)["Files"]]
        self.files = {name: os.path.join(work, name) for name in listed}

    def deb(self, package):
        """The path of one binary package."""
        found = [path for name, path in self.files.items()
                 if name.startswith(f"{package}_") and name.endswith(".deb")]
        assert len(found) == 1, f"the .changes lists {sorted(self.files)}: not one {package}"
        return found[0]


def built_in(folder, source):
    """What build_source_package and build_binary_packages made in folder."""
    entry = latest_entry(source)
    dsc = os.path.join(folder, "source", f"{SOURCE_PACKAGE}_{entry.version}.dsc")
    return Built(os.path.join(folder, "binary"), entry, dsc)
