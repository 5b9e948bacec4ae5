# The two commands of the README, and a few more for working on the game.
#   make run     build and start the game
#   make test    check the formatting, build everything twice (warnings as errors; then under
#                ASan and UBSan) and run every test: the core, the widgets, and the real program
#                under Xvfb
#   make bench   the core's benchmarks and the window's start-up and idle costs
#   make format-check   only the formatting: clang-format would change nothing

JOBS ?= $(shell nproc)

.PHONY: run test bench test-deps format-check play-build release-build sanitize-build clean

# The C++ sources, wherever they are, new files included; the build trees are not sources.
SOURCES = find . \( -path ./build -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print

run: play-build
	build/play/app/korvix

test: format-check release-build sanitize-build
	ctest --test-dir build/release --output-on-failure -j $(JOBS)
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

bench: release-build
	build/release/bench/core/korvix_core_bench

play-build:
	scripts/install-deps.sh run
	cmake --preset play >/dev/null
	cmake --build build/play -j $(JOBS)

# A prerequisite of each target that needs the test packages; make runs it once per invocation,
# however many of them one command asks for.
test-deps:
	scripts/install-deps.sh test

format-check: test-deps
	$(SOURCES) | xargs clang-format --dry-run -Werror

release-build: test-deps
	cmake --preset release >/dev/null
	cmake --build build/release -j $(JOBS)

sanitize-build: test-deps
	cmake --preset sanitize >/dev/null
	cmake --build build/sanitize -j $(JOBS)

clean:
	rm -rf build
