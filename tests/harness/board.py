"""Boards as text, as the tests read them off the screen: 16 letters, cell i = 4 * row + column
with rows from the top; "." empty, "B" Blue, "R" Red, "#" black (the mode panel covers the
cell), "?" anything else. The rules here are the tests' own, written apart from the game's.
"""

EMPTY_BOARD = "." * 16
COVERED_BOARD = "#" * 16


def show_board(board):
    return "/".join(board[row * 4:row * 4 + 4] for row in range(4))


def put(board, pieces):
    """The board with pieces put on it (or taken off with "."): put(board, {12: "B"})."""
    cells = list(board)
    for cell, letter in pieces.items():
        cells[cell] = letter
    return "".join(cells)


def playable_cells(board):
    """The lowest empty cell of each column that has one."""
    cells = []
    for column in range(4):
        empty = [row * 4 + column for row in range(4) if board[row * 4 + column] == "."]
        if empty:
            cells.append(empty[-1])
    return sorted(cells)


def _lines_of_three():
    lines = []
    for row in range(4):
        for column in range(4):
            for d_row, d_column in ((0, 1), (1, 0), (1, 1), (1, -1)):
                cells = [(row + j * d_row, column + j * d_column) for j in range(3)]
                if all(0 <= r < 4 and 0 <= k < 4 for r, k in cells):
                    lines.append([r * 4 + k for r, k in cells])
    return lines


LINES_OF_THREE = _lines_of_three()


def winner(board):
    for letter in "BR":
        if any(all(board[i] == letter for i in line) for line in LINES_OF_THREE):
            return letter
    return None


def game_over(board):
    return winner(board) is not None or "." not in board


def winning_cells(board, letter):
    return [c for c in playable_cells(board) if winner(put(board, {c: letter}))]
