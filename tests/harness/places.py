"""Where the game's controls lie in its window, for the tests and the benchmark that drive it.

Pixels from the top-left of the window's client area (without openbox's frame), at the normal
scale; every place is (x, y, width, height). The window lays itself out in twips, 15 to a pixel,
and rounds each edge to the nearest pixel; these are the rounded figures.
"""

CLIENT_SIZE = 324  # the client area is square

# The board: cell i = 4 * row + column, rows from the top.
COLUMN_LEFT = (56, 117, 179, 240)
ROW_TOP = (80, 125, 171, 216)
CELL_SIZE = 25

END_BUTTON = (4, 80, 17, 17)  # "*"
MINIMISE_BUTTON = (4, 224, 17, 17)  # "-"
NEW_BUTTON = (137, 8, 49, 25)  # "new"
BACK_BUTTON = (137, 296, 49, 25)  # "back"
MUSIC_BOX = (56, 296, 57, 25)  # "music", the box and its caption
MUSIC_BOX_INSIDE = (58, 303, 10, 10)  # inside the white square the tick is drawn in
LABEL_AREA = (122, 296, 119, 26)  # where the result label's text can fall; "back" covers part
HUMAN_OPTION = (65, 97, 193, 41)  # "Human vs Human", on the mode panel, inside its border
COMPUTER_OPTION = (65, 193, 193, 41)  # "Human vs Computer"
ABOUT_TAB = (0, 96, 25, 121)  # the tab with the game's name at the left edge


def cell(i):
    return COLUMN_LEFT[i % 4], ROW_TOP[i // 4], CELL_SIZE, CELL_SIZE


def centre(place):
    x, y, width, height = place
    return x + width // 2, y + height // 2


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
