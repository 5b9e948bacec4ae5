# The two commands of the README, and a few more for working on the game.
#   make run     build and start the game
#   make test    check the formatting, build everything twice (warnings as errors; then under
#                ASan and UBSan) and run every test: the core, the widgets, the music, and the
#                real program under Xvfb; and the synthesiser's threads once more under TSan
#   make bench   the core's benchmarks, and the window's and the music's costs beside a bare
#                Qt window
#   make screenshots   the README's pictures of the game and the about window, taken anew
#   make format-check   only the formatting: clang-format would change nothing

JOBS ?= $(shell nproc)

# cmake --build runs make once more, in the build tree, and a make started by another make tells
# where it works ("Entering directory ...") at every step of its own; the option reaches them
# all through MAKEFLAGS.
MAKEFLAGS += --no-print-directory

.PHONY: run test bench screenshots test-deps format-check play-build release-build sanitize-build tsan-build \
	clean

# The C++ sources, wherever they are, new files included; the build trees are not sources.
SOURCES = find . \( -path ./build -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print

run: play-build
	build/play/app/korvix

test: format-check release-build sanitize-build tsan-build
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: release-build
	scripts/install-deps.sh bench
	build/release/bench/core/korvix_core_bench
	/usr/bin/python3 bench/ui/window_bench.py --korvix build/release/app/korvix \
		--bare build/release/bench/ui/korvix_bare_window

# Taken by the end-to-end test of the about window, on its own X server.
screenshots: release-build
	cd build/release && /usr/bin/python3 -m pytest $(CURDIR)/tests/e2e/test_media.py::test_about \
		--korvix=$(CURDIR)/build/release/app/korvix --screenshots=$(CURDIR)/docs

play-build:
	scripts/install-deps.sh run
	cmake --preset play >/dev/null
	cmake --build --preset play -j $(JOBS)

# A prerequisite of each target that needs the test packages; make runs it once per invocation,
# however many of them one command asks for.
test-deps:
	scripts/install-deps.sh test

format-check: test-deps
	$(SOURCES) | xargs clang-format --dry-run -Werror

release-build: test-deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

sanitize-build: test-deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)

# The synthesiser's threads are the program's only ones: its tests and the media player's run
# under ThreadSanitizer (the preset builds those two; the tree could hold everything).
tsan-build: test-deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

clean:
	rm -rf build
