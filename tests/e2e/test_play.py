"""The game played in a real X server: Xvfb with openbox, a desk of its own for each test, driven
the way a person drives it (pointer moves, clicks and keys through XTEST) and read back as a
person sees it: the colours on the screen, the window's place and state, and the pointer.

    pytest tests/e2e/test_play.py --korvix build/release/app/korvix
"""

import time

from harness.board import (EMPTY_BOARD, game_over, playable_cells, put, show_board, winner,
                           winning_cells)
from harness.desk import STEP_TIMEOUT, step, wait_for, wait_until
from harness.display import WindowGone
from harness.places import (BACK_BUTTON, COMPUTER_OPTION, END_BUTTON, HUMAN_OPTION, LABEL_AREA,
                            MINIMISE_BUTTON, MUSIC_BOX, NEW_BUTTON, cell, centre)
from harness.screen import RED, GameView
from harness.session import PARKED


def cell_centre(i):
    return centre(cell(i))


def computer_answer(s, after_person, clicked_at, what, stray=None):
    """The wait for the computer's answer, checked, and the board with the answer: the pointer
    held at the corner, no Red piece early, one within a few seconds, on a playable cell, and
    the pointer let go. With stray, that cell is clicked during the wait, which must not
    play it."""
    # Moved away, the pointer is back at the corner within a few milliseconds.
    s.desk.x.move_pointer(500, 500)
    wait_for(s.pointer, lambda p: p == PARKED, 0.3,
             f"the pointer snapped back to {PARKED} during the wait after {what}")
    if stray is not None:
        for _ in range(3):
            s.window.burst_click(*cell_centre(stray))
        what += f" (and clicks on cell {stray} during the wait)"

    early = clicked_at + 0.4
    time.sleep(max(0.0, early - time.monotonic()))
    shot = s.shot()
    if time.monotonic() - clicked_at < 0.8:  # a screenshot slowed down by load tells nothing
        assert shot.board() == after_person, (
            f"{show_board(shot.board())} about 0.4 s after {what}: the board changed before "
            "the computer's second was up")

    board = wait_for(s.board, lambda b: b != after_person,
                     max(0.5, clicked_at + 2.5 - time.monotonic()),
                     f"the computer's answer to {what}")
    changed = [i for i in range(16) if board[i] != after_person[i]]
    assert (len(changed) == 1 and board[changed[0]] == "R"
            and changed[0] in playable_cells(after_person)), (
        f"after {what} the board went from {show_board(after_person)} to {show_board(board)}"
        ": not one Red piece on a playable cell")
    s.expect_pointer_returned(f"the computer's answer to {what}")
    return board, changed[0]


def person_move(s, board, played, stray=None):
    """A click on a cell against the computer, and everything up to the answer, if one comes."""
    s.click(*cell_centre(played))
    clicked_at = time.monotonic()
    after_person = put(board, {played: "B"})
    what = f"Blue's move on cell {played}"
    if game_over(after_person):
        s.expect_pointer_free(clicked_at, what)
        s.expect_board(after_person, what)
        # No answer comes once the game is over.
        time.sleep(max(0.0, clicked_at + 1.5 - time.monotonic()))
        board = s.board()
        assert board == after_person, \
            f"the computer answered {what}, which ended the game: {show_board(board)}"
        step(f"Blue played {played}: {show_board(board)}, the game is over, no answer")
        return board
    s.expect_parked(what)
    s.expect_pieces(after_person, what)
    board, answer = computer_answer(s, after_person, clicked_at, what, stray)
    step(f"Blue played {played}, Red answered {answer}: {show_board(board)}")
    if not game_over(board):
        s.expect_buttons(new=True, back=True, what=f"the answer to {what}")
    return board


def choose_move(board, avoid=None):
    """The person's plan: win if possible, else block Red, else the lowest playable cell."""
    for cells in (winning_cells(board, "B"), winning_cells(board, "R"),
                  [c for c in playable_cells(board) if c != avoid], playable_cells(board)):
        if cells:
            return cells[0]
    raise AssertionError(f"no cell to play on {show_board(board)}")


def test_two_players(game):
    """Two people play a whole game by clicks, with a take-back, until Blue wins."""
    s = game
    s.expect_start()
    s.click(*centre(HUMAN_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Human": the panel gone')
    step("two players chosen: the panel is gone, all sixteen cells are empty")

    def play(played, letter):
        nonlocal board
        s.click(*cell_centre(played))
        s.expect_pointer_free(time.monotonic(), f"the click on cell {played}")
        board = s.expect_board(put(board, {played: letter}), f"{letter} playing cell {played}")
        step(f"{letter} played cell {played}: {show_board(board)}, the pointer returned")

    # A cell above an empty one cannot be played: the click neither plays nor uses up the turn.
    s.click(*cell_centre(0))
    play(12, "B")
    s.expect_buttons(new=True, back=True, what="the first move")
    play(13, "R")
    s.click(*cell_centre(5))
    play(8, "B")
    play(9, "R")

    # "back" empties cell 9 and hides itself; Red moves again, and 5 is unplayable once more.
    s.click(*centre(BACK_BUTTON))
    board = s.expect_board(put(board, {9: "."}), '"back" after Red played 9')
    s.expect_buttons(new=True, back=False, what='"back"')
    step(f'"back" took Red\'s 9 off: {show_board(board)}, "back" hidden')
    s.click(*cell_centre(5))
    play(14, "R")
    s.expect_buttons(new=True, back=True, what="Red's move after the take-back")

    play(4, "B")  # the column 12-8-4
    shot = s.expect_result(board)
    assert shot.count(LABEL_AREA, RED) == 0, "red pixels in the result label after Blue's win"

    # Once the game is over no cell plays. The "music" box, clicked after them, shows when the
    # game has handled those clicks.
    for clicked in (0, 9, 15):
        s.click(*cell_centre(clicked))
    assert not s.shot().music_ticked(), "the music box is ticked before it was clicked"
    s.click(*centre(MUSIC_BOX))
    shot = wait_for(s.shot, GameView.music_ticked, STEP_TIMEOUT, "the music box ticked")
    assert shot.board() == board, \
        f"clicks after the end changed the board to {show_board(shot.board())}"
    assert shot.result() == "BLUE WINS", "the result label changed after the end"
    step("clicks on cells 0, 9 and 15 after the end did nothing")

    s.end_with_star()


def test_against_computer(game):
    """A person plays the computer to the end: Space under the mode panel first, then clicks,
    with the pointer held during every wait and a take-back of a move and its answer."""
    s = game
    s.expect_start()
    # The keyboard focus starts on cell 13: Space plays it with the panel still up.
    s.key("space")
    pressed_at = time.monotonic()
    s.expect_parked("Space on cell 13")
    shot = s.expect_buttons(new=True, back=True, what="Space")
    assert shot.panel_shown(), "the panel went away on Space"
    s.expect_pointer_returned("the answer to Space on cell 13")
    assert time.monotonic() - pressed_at > 0.5, (
        "the pointer was let go less than 0.5 s after the move: the computer did not take its "
        "second")
    # The panel is clicked away only now: while the pointer is held, a click may miss.
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(put(EMPTY_BOARD, {13: "B", 14: "R"}),
                           'Space on 13, the answer, then a click on "Human vs Computer"')
    step(f"Space played 13 under the panel, Red answered 14: {show_board(board)}")

    board = person_move(s, board, choose_move(board))
    # "back" takes off the answer and the move; the person moves again.
    before = board
    taken = choose_move(board)
    board = person_move(s, board, taken)
    assert not game_over(board), "the game ended before the take-back could be tried"
    s.click(*centre(BACK_BUTTON))
    board = s.expect_board(before, '"back": the move and its answer off')
    s.expect_buttons(new=True, back=False, what='"back"')
    step(f'"back" took both pieces off: {show_board(board)}')

    # The move after the take-back; clicks on another cell during its wait are not played.
    played = choose_move(board, avoid=taken)
    board = person_move(s, board, played,
                        stray=max(c for c in playable_cells(board) if c != played))
    while not game_over(board):
        board = person_move(s, board, choose_move(board))
    s.expect_result(board)

    s.end_with_star()


def test_new_and_end(game):
    """A game Blue wins against the computer, "new" and Enter, a fresh first move, and "*"
    while the computer's answer is pending."""
    s = game
    s.expect_start()
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Computer"')
    # 12 (Red 13), 8 (Red 4, blocking 12-8-4), 9, 14, then 6 completes the diagonal 12-9-6.
    # The answers are read from the screen as they come.
    board = person_move(s, board, 12)
    assert board == put(EMPTY_BOARD, {12: "B", 13: "R"}), \
        f"the first answer to 12 is not 13: {show_board(board)}"
    for played in (8, 9, 14, 6):
        assert played in playable_cells(board), \
            f"the computer's answers left cell {played} unplayable: {show_board(board)}"
        board = person_move(s, board, played)
    assert winner(board) == "B", f"Blue has not won: {show_board(board)}"
    s.expect_result(board)

    s.click(*centre(NEW_BUTTON))
    wait_for(s.shot, GameView.panel_shown, STEP_TIMEOUT, '"new": the mode panel up again')
    s.expect_buttons(new=True, back=False, what='"new"')
    s.key("Return")
    board = s.expect_board(EMPTY_BOARD, '"new" and Enter: a cleared board')
    shot = s.expect_buttons(new=True, back=False, what='"new" and Enter')
    assert shot.result() == "", 'the last game\'s result still shows after "new"'
    step('"new" cleared the board and the result; Enter hid the panel')

    # Against the computer again: its first answer follows the first-move rule afresh.
    board = person_move(s, board, 13)
    assert board == put(EMPTY_BOARD, {13: "B", 14: "R"}), \
        f"the first answer to 13 in a new game is not 14: {show_board(board)}"

    # "*" while the answer is pending: the game ends before it comes.
    s.click(*cell_centre(9))
    clicked_at = time.monotonic()
    after_person = put(board, {9: "B"})
    s.expect_parked("Blue's move on cell 9")
    s.expect_pieces(after_person, "Blue's move on cell 9")
    red_seen = []

    def ended():
        if not s.game.running():
            return True
        try:
            board_now = s.board()
        except WindowGone:
            return False  # the window went away between two requests
        if board_now.count("R") > after_person.count("R"):
            red_seen.append(show_board(board_now))
        return False

    tries = s.window.click_while_held(*centre(END_BUTTON), ended, timeout=0.7)
    step(f'"*" clicked, the game gone {time.monotonic() - clicked_at:.2f} s after the move '
         f"({tries} clicks sent)")
    s.wait_for_exit(5, 'a click on "*" while the answer was pending')
    assert not red_seen, f"the answer came before the game ended: {red_seen}"


def test_minimise_and_close(game):
    """"-" while the answer is pending: the answer still comes; then Alt+F4 ends the game."""
    s = game
    s.expect_start()
    s.click(*centre(COMPUTER_OPTION))
    board = s.expect_board(EMPTY_BOARD, 'choosing "Human vs Computer"')
    returned = s.return_position()  # read while the window is up and its frame has a place
    s.click(*cell_centre(15))
    s.expect_parked("Blue's move on cell 15")
    tries = s.window.click_while_held(*centre(MINIMISE_BUTTON), s.window.minimised, timeout=0.7)
    # Still held, so the answer has not come yet (the last click left the pointer on "-").
    wait_for(s.pointer, lambda p: p == PARKED, 0.5,
             "the pointer held once the window is minimised: the answer still pending")
    step(f'"-" minimised the window with the answer pending ({tries} clicks sent): '
         f"{sorted(s.window.states())}, {s.window.map_state()}")
    # The answer comes while the window is down, and the pointer is let go.
    s.expect_pointer_returned("the answer while minimised", returned)
    assert s.window.minimised(), "the window came back up by itself"

    s.window.activate()
    wait_until(lambda: not s.window.minimised() and s.window.viewable(), STEP_TIMEOUT,
               "the window restored")
    board = s.expect_board(put(board, {15: "B", 13: "R"}),
                           "the window restored: the answer made while it was minimised")
    s.expect_buttons(new=True, back=True, what="restoring the window")
    s.expect_centred()
    step(f"restored: {show_board(board)}, still centred")

    wait_until(s.window.focused, STEP_TIMEOUT, "the restored window to have the keyboard focus")
    s.key("alt+F4")
    try:
        s.wait_for_exit(STEP_TIMEOUT, "Alt+F4")
    except AssertionError as failure:
        raise AssertionError(f"{failure}\n(the window's states {sorted(s.window.states())}, "
                             f"focused and active: {s.window.focused()})") from None
