"""Screenshots, and the game read from them as a person reads it: the board's colours, the
buttons shown, the "music" box, the result label.
"""

from PIL import Image, ImageChops

from harness import places
from harness.board import COVERED_BOARD, show_board

EMPTY_FACE = (224, 224, 224)
BLUE = (0, 0, 255)
RED = (255, 0, 0)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
CELL_LETTER = {EMPTY_FACE: ".", BLUE: "B", RED: "R", BLACK: "#"}  # as harness.board writes them


# A screen of 16 bits a pixel shows each colour as the nearest it has: at most this far off in
# each channel of 0 to 255.
NEAREST_OF_16_BITS = 8


class Picture:
    """A screenshot, or a rectangle of one, read in its own coordinates. A rectangle may reach
    past the screen's edges (a window openbox has moved away while it is minimised): there it
    has no pixels, and reads as None. Taken from a screen of fewer than 24 bits a pixel, each of
    the game's colours reads as itself."""

    def __init__(self, image, depth=24):
        self.image = image  # RGBA: transparent off the screen
        self.width, self.height = image.size
        if depth < 24:
            for colour in CELL_LETTER.keys() | {WHITE}:
                self._snap(colour, NEAREST_OF_16_BITS)

    def _snap(self, colour, within):
        """The pixels within `within` of the colour in every channel, made that colour."""
        near = self.image.getchannel("A")
        for band, wanted in zip(self.image.split(), colour):
            close = band.point(lambda v, wanted=wanted: 255 if abs(v - wanted) <= within else 0)
            near = ImageChops.multiply(near, close)
        self.image.paste((*colour, 255), mask=near)

    def __repr__(self):
        return f"<picture {self.width} x {self.height}>"

    def crop(self, rect):
        x, y, width, height = rect
        return Picture(self.image.crop((x, y, x + width, y + height)))  # its colours read already

    def pixel(self, x, y):
        """The colour (r, g, b) at (x, y), each of 0 to 255, or None off the screen."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) is outside the picture of {self.width} x {self.height}")
        *colour, alpha = self.image.getpixel((x, y))
        return tuple(colour) if alpha else None

    def mask(self, rect, colour):
        """A picture of the rectangle: 255 where it has the colour, 0 elsewhere."""
        part = self.crop(rect).image
        bands = [band.point(lambda v, wanted=wanted: 255 if v == wanted else 0)
                 for band, wanted in zip(part.split(), (*colour, 255))]
        mask = bands[0]
        for band in bands[1:]:
            mask = ImageChops.multiply(mask, band)
        return mask

    def count(self, rect, colour):
        """How many pixels of the rectangle have the colour, an (r, g, b) of 0 to 255."""
        return self.mask(rect, colour).histogram()[255]

    def extent(self, rect, colour):
        """The leftmost and rightmost columns of the rectangle holding the colour, or None."""
        box = self.mask(rect, colour).getbbox()
        return (rect[0] + box[0], rect[0] + box[2] - 1) if box else None

    def differing(self, expected):
        """How many pixels differ from those of the picture expected, a PIL image."""
        difference = ImageChops.difference(self.rgb(), expected.convert("RGB"))
        red, green, blue = (band.point(lambda v: 255 if v else 0) for band in difference.split())
        return ImageChops.lighter(ImageChops.lighter(red, green), blue).histogram()[255]

    def rgb(self):
        """The picture as RGB, black where it is off the screen."""
        flat = Image.new("RGB", self.image.size, BLACK)
        flat.paste(self.image, mask=self.image.getchannel("A"))
        return flat

    def save(self, path):
        """Writes the picture in the format the path's ending names (.png, say)."""
        self.rgb().save(path)


class GameView:
    """The main window's client area, read the way a person reads the game."""

    def __init__(self, picture):
        self.picture = picture

    def __repr__(self):
        return (f"<board {show_board(self.board())}, new {self.button_shown(places.NEW_BUTTON)}, "
                f"back {self.button_shown(places.BACK_BUTTON)}, label {self.result()!r}>")

    def count(self, rect, colour):
        return self.picture.count(rect, colour)

    def cell(self, i):
        return self.picture.pixel(*places.centre(places.cell(i)))

    def board(self):
        return "".join(CELL_LETTER.get(self.cell(i), "?") for i in range(16))

    def face(self, rect):
        """The face colour of a classic button, just inside its 2 px edge."""
        return self.picture.pixel(rect[0] + 3, rect[1] + 3)

    def panel_shown(self):
        """The black mode panel over the board, with its two options' white captions."""
        return (self.board() == COVERED_BOARD and self.count(places.HUMAN_OPTION, WHITE) > 100
                and self.count(places.COMPUTER_OPTION, WHITE) > 100)

    def button_shown(self, rect):
        """"new" and "back" have a white face: most of their inside is white when shown."""
        x, y, width, height = rect
        inside = (x + 3, y + 3, width - 6, height - 6)
        return self.count(inside, WHITE) > 0.6 * inside[2] * inside[3]

    def music_ticked(self):
        area = places.MUSIC_BOX_INSIDE[2] * places.MUSIC_BOX_INSIDE[3]
        return self.count(places.MUSIC_BOX_INSIDE, WHITE) < 0.8 * area

    def result(self):
        """The result label read by colour: "BLUE WINS", "RED WINS", "Draw" or ""."""
        blue, red = self.count(places.LABEL_AREA, BLUE), self.count(places.LABEL_AREA, RED)
        if blue < 20 and red < 20:
            return ""
        colour = BLUE if blue > red else RED
        left, right = self.picture.extent(places.LABEL_AREA, colour)
        if right - left < 60:  # a short word: "Draw", drawn in the colour of the last win
            return "Draw"
        return "BLUE WINS" if colour == BLUE else "RED WINS"
