"""What the end-to-end tests, the package test and the window benchmark share: the window's
places (places), one X client (display), the desk of Xvfb and openbox with the programs on it
(desk), the private sound server (sound), the fonts a program sees (fonts), screenshots and the
game read from them (screen), boards as text (board) and the running game as a test sees it
(session).

The tests find it through tests/pytest.ini; the benchmark puts tests/ on its path.
"""
