"""The fonts a program on a desk sees: only those of the folders given, through a fontconfig file
of the desk's own (FONTCONFIG_FILE), with the system's rules for drawing them (hinting,
smoothing, the families' aliases) as they are.

    env = fonts.only(desk, fonts.GAME_FONTS + (fonts.NOTO,))
    game = desk.start_game(program, env=env)
"""

import os
import subprocess

LIBERATION = "/usr/share/fonts/truetype/liberation"  # fonts-liberation, which the package needs
LIBERATION2 = "/usr/share/fonts/truetype/liberation2"  # fonts-liberation2, the newer version
DEJAVU = "/usr/share/fonts/truetype/dejavu"  # fonts-dejavu-core
NOTO = "/usr/share/fonts/truetype/noto"  # fonts-noto-core: hundreds of fonts, as on a desktop
GAME_FONTS = (LIBERATION, DEJAVU)  # the folders of the faces the game letters in
SYSTEM_RULES = "/etc/fonts/conf.d"
SYSTEM_CACHE = "/var/cache/fontconfig"


def only(desk, folders, name="fonts", rules=""):
    """The environment in which a program sees the fonts of folders and no others; rules, more
    of fontconfig's XML, go before the system's. A folder the system has not cached is read at
    the program's start and cached in the desk's scratch folder."""
    path = os.path.join(desk.dir, f"{name}.conf")
    cache = os.path.join(desk.dir, f"{name}-cache")
    dirs = "".join(f"<dir>{folder}</dir>" for folder in folders)
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                f"<fontconfig>{dirs}{rules}"
                f'<include ignore_missing="yes">{SYSTEM_RULES}</include>'
                f"<cachedir>{SYSTEM_CACHE}</cachedir><cachedir>{cache}</cachedir></fontconfig>\n")
    return {"FONTCONFIG_FILE": path}


def count(env=None):
    """How many fonts fontconfig lists in the environment given (the system's without one)."""
    listed = subprocess.run(["fc-list"], env={**os.environ, **(env or {})}, capture_output=True,
                            check=True)
    return len(listed.stdout.splitlines())
