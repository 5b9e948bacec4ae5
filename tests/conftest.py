"""Fixtures of the end-to-end and package tests: the desk (Xvfb with openbox), the private sound
server and the running game, each ended after its test. A failed test's report carries the logs
of every program on its desk, and the screen at the moment of the failure is kept as
<test>-failure.png in the working directory.
"""

import os
import re

import pytest

from harness import desk as desks
from harness import pipewire, sound
from harness.session import Session

BUILT_GAME = os.path.join(os.path.dirname(__file__), "..", "build", "release", "app", "korvix")


def pytest_addoption(parser):
    parser.addoption("--korvix", default=BUILT_GAME,
                     help="the game's program (default: the release build's)")
    parser.addoption("--screenshots", help="a folder for the README's pictures, taken anew")
    parser.addoption("--lettering",
                     help="a folder for the pictures of the game's lettering, taken anew")
    parser.addoption("--project-version", help="the project's version, which the metainfo names")
    parser.addoption("--package-version", help="the version the package must have")


def pytest_configure(config):
    # A timeout's SIGTERM ends the run through the fixtures' teardown.
    desks.end_on_signals()


def skip_unless_installed(tools):
    missing = desks.missing_tools(tools)
    if missing:
        pytest.skip(f"not installed: {' '.join(missing)} (scripts/install-deps.sh test)")


@pytest.fixture(scope="session")
def korvix(request):
    """The game's program, through its real path."""
    program = os.path.realpath(request.config.getoption("--korvix"))
    assert os.access(program, os.X_OK), f"{program} is not a program (--korvix)"
    return program


@pytest.fixture
def desk(request):
    """A desk of the test's own; @pytest.mark.screen(screen_size=(320, 240), depth=16) gives it
    a screen other than the usual."""
    skip_unless_installed(desks.TOOLS)
    name = re.sub(r"\W+", ".", request.node.name.removeprefix("test_")).strip(".")
    screen = request.node.get_closest_marker("screen")
    with desks.Desk(name, **(screen.kwargs if screen else {})) as on_desk:
        request.node.desk = on_desk  # for the report of a failure, in setup too
        yield on_desk
    left = on_desk.leftovers()
    assert not left, "programs of the desk outlive it:\n" + "\n".join(left)


@pytest.fixture
def sound_server(desk, request):
    """PulseAudio, or the server class a test gives (indirect parametrisation): PipeWire, which
    is skipped with its reason where it cannot run."""
    kind = getattr(request, "param", sound.SoundServer)
    skip_unless_installed(kind.TOOLS)
    try:
        server = kind(desk, prompt=True)
    except pipewire.CannotStart as reason:
        pytest.skip(str(reason))
    yield server
    server.stop()


@pytest.fixture
def game(desk, korvix):
    """The game as it starts from its build folder, on a desk of its own, with what a test
    reads and expects of it (harness.session)."""
    return Session(desk, desk.start_game(korvix))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """On a failure, while the desk still runs: its programs' logs go into the report, and the
    screen into <desk's name>-failure.png."""
    outcome = yield
    report = outcome.get_result()
    on_desk = getattr(item, "desk", None)
    if not report.failed or on_desk is None or on_desk.x is None:
        return
    path = os.path.abspath(f"{on_desk.name}-failure.png")
    try:
        on_desk.shot().save(path)
        report.sections.append(("screen", f"the screen at the failure is {path}"))
    except Exception as error:  # the report matters more than the picture
        report.sections.append(("screen", f"no screenshot: {error!r}"))
    report.sections.append(("logs of the desk's programs", on_desk.logs()))
