# The two commands of the README, `make run` and `make test`, and the others for working on the
# game: `make help` lists them. Each builds through the presets of CMakePresets.json, in the
# trees under build/, with JOBS jobs at once (every core unless told: make test JOBS=4).

JOBS ?= $(shell nproc)

# cmake --build runs make once more, in the build tree, and a make started by another make tells
# where it works ("Entering directory ...") at every step of its own; the option reaches them
# all through MAKEFLAGS.
MAKEFLAGS += --no-print-directory

.PHONY: run test fast bench screenshots format format-check help clean test-deps play-build \
	release-build sanitize-build tsan-build

# The C++ sources, wherever they are, new files included; the build trees are not sources.
SOURCES = find . \( -path ./build -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print

run: play-build  ## build the game and start it
	build/play/app/korvix

# Formatting, then every test of the optimised build and of the sanitizer build, then the
# synthesiser's threads under ThreadSanitizer.
test: format-check release-build sanitize-build tsan-build  ## check the formatting, build three trees and run every test, as CI does
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

fast: release-build  ## the tests to run after each change, in seconds (ctest -L fast)
	ctest --preset fast -j $(JOBS)

# The core's benchmarks three times over, with the mean, the median and the spread of the three
# for each; what a tune's events cost the synthesiser, with each of Debian's soundfonts; then the
# window's and the music's costs, the music through PulseAudio and PipeWire, with the tunes'
# underruns through both.
bench: release-build  ## the core's benchmarks, what a tune costs, and the window's and the music's costs
	scripts/install-deps.sh bench
	build/release/bench/core/korvix_core_bench --benchmark_repetitions=3 \
		--benchmark_report_aggregates_only=true
	for soundfont in TimGM6mb FluidR3_GM; do \
		KORVIX_SOUNDFONT=/usr/share/sounds/sf2/$$soundfont.sf2 build/release/bench/sound/korvix_tune_bench; \
	done
	/usr/bin/python3 bench/ui/window_bench.py --korvix build/release/app/korvix \
		--bare build/release/bench/ui/korvix_bare_window \
		--stream-watch build/release/bench/ui/korvix_stream_watch \
		--underruns build/release/bench/ui/korvix_tune_underruns

# Taken by the end-to-end test of the about window, on its own X server, and written as the
# test writes them: the same pixels give the same files.
screenshots: release-build  ## the README's two pictures, docs/window.png and docs/about.png, anew
	cd build/release && PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest \
		$(CURDIR)/tests/e2e/test_media.py::test_about \
		--korvix=$(CURDIR)/build/release/app/korvix --screenshots=$(CURDIR)/docs

format: test-deps  ## clang-format every C++ file in place
	$(SOURCES) | xargs clang-format -i

format-check: test-deps  ## only check that clang-format would change no C++ file
	$(SOURCES) | xargs clang-format --dry-run -Werror

help:  ## these targets, one line each
	@awk -F ':.*## ' '/^[a-z-]+:.*## / { printf "  make %-13s %s\n", $$1, $$2 }' $(MAKEFILE_LIST)

clean:  ## remove the build trees
	rm -rf build

play-build:
	scripts/install-deps.sh run
	cmake --preset play >/dev/null
	cmake --build --preset play -j $(JOBS)

# A prerequisite of each target that needs the test packages; make runs it once per invocation,
# however many of them one command asks for.
test-deps:
	scripts/install-deps.sh test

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
