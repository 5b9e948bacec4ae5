# The two commands of the README, and a few more for working on the game.
#   make run     build and start the game
#   make test    build everything twice (warnings as errors; then under ASan and UBSan) and run
#                every test: the core, the widgets, and the real program under Xvfb
#   make bench   the core's benchmarks and the window's start-up and idle costs

JOBS ?= $(shell nproc)

.PHONY: run test bench play-build release-build sanitize-build clean

run: play-build
	build/play/app/korvix

test: release-build sanitize-build
	ctest --test-dir build/release --output-on-failure -j $(JOBS)
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

bench: release-build
	build/release/bench/core/korvix_core_bench

play-build:
	scripts/install-deps.sh run
	cmake --preset play >/dev/null
	cmake --build build/play -j $(JOBS)

release-build:
	scripts/install-deps.sh test
	cmake --preset release >/dev/null
	cmake --build build/release -j $(JOBS)

sanitize-build:
	scripts/install-deps.sh test
	cmake --preset sanitize >/dev/null
	cmake --build build/sanitize -j $(JOBS)

clean:
	rm -rf build
