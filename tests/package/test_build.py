"""The game's Debian packages, built from a copy of the source as Debian builds them: the source
package by dpkg-source, the binary packages by `dpkg-buildpackage -us -uc -b` with debhelper.

    KORVIX_SOURCE_DIR=. KORVIX_PACKAGE_DIR=build/release/tests/package/debian \
        python3 -m pytest tests/package/test_build.py

The packages stay in KORVIX_PACKAGE_DIR for the tests that read them (test_package.py,
test_debian_package.py), and so do the copies, so that the next build redoes only what changed
(source_package.py).
"""

import os

from debian import deb822

from harness.desk import step
import source_package


def test_builds_the_source_and_binary_packages():
    source = source_package.folder_of("KORVIX_SOURCE_DIR")
    folder = source_package.folder_of("KORVIX_PACKAGE_DIR")
    dsc = source_package.build_source_package(source, folder)
    with open(dsc) as f:
        parts = sorted(entry["name"] for entry in deb822.Dsc(f)["Files"])
    upstream = source_package.latest_entry(source).upstream_version
    version = source_package.latest_entry(source).version
    assert [name.split(".tar.")[0] for name in parts] == \
        [f"korvix_{version}.debian", f"korvix_{upstream}.orig"], f"{dsc} holds {parts}"
    step(f"made {os.path.basename(dsc)}: {', '.join(parts)}")

    built = source_package.build_binary_packages(source, folder)
    changes = built.changes
    kinds = sorted(name.split("_")[0] + os.path.splitext(name)[1] for name in built.files)
    assert kinds == ["korvix-dbgsym.deb", "korvix.buildinfo", "korvix.deb"], \
        f"{changes} lists {sorted(built.files)}"
    for path in built.files.values():
        assert os.path.isfile(path), f"{path}, listed in {changes}, is not there"
    step(f"built {', '.join(sorted(built.files))}")
