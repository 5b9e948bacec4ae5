"""What a screen reader sees of a program, read through AT-SPI: run as a program of its own on a
desk's session bus (an AT-SPI client connects once, to one bus, for its process's life), and
answering in JSON on its output.

    python3 accessible.py PID                  the program's accessible tree
    python3 accessible.py PID press NAME       the action Press of the object named NAME

The tree is the application first, then its objects depth first: role, name, description,
states, actions and depth each. harness.screen_reader runs it.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402 (after the version is asked for)

# States worth a test's reading; AT-SPI has forty.
STATES = {Atspi.StateType.SHOWING: "showing", Atspi.StateType.FOCUSED: "focused",
          Atspi.StateType.ACTIVE: "active", Atspi.StateType.CHECKED: "checked",
          Atspi.StateType.SENSITIVE: "sensitive"}


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def objects(root, depth=0):
    yield root, depth
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            yield from objects(child, depth + 1)


def actions_of(obj):
    if "Action" not in obj.get_interfaces():
        return []
    return [obj.get_action_name(i) for i in range(obj.get_n_actions())]


def describe(obj, depth):
    states = obj.get_state_set()
    return {"role": obj.get_role_name(), "name": obj.get_name(),
            "description": obj.get_description(),
            "states": sorted(name for state, name in STATES.items() if states.contains(state)),
            "actions": actions_of(obj), "depth": depth}


def press(app, name):
    """The action Press of the first object of that name: whether it was done."""
    for obj, _ in objects(app):
        if obj.get_name() == name:
            names = actions_of(obj)
            return "Press" in names and obj.do_action(names.index("Press"))
    return False


def main(argv):
    app = application(int(argv[1]))
    if app is None:
        result = None
    elif argv[2:3] == ["press"]:
        result = press(app, argv[3])
    else:
        result = [describe(obj, depth) for obj, depth in objects(app)]
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
