# Front door: every target installs what is missing, configures and builds
# first, so each works on a fresh machine. Each stage says how long it took
# (scripts/stage).
.PHONY: all deps build build-play build-asan build-tsan build-fuzz run test test-release test-asan test-tsan tidy bench fuzz web web-deps test-web clean

JOBS ?= $(shell nproc)
STAGE := scripts/stage

all: build

deps:
	@$(STAGE) install scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@$(STAGE) build-release cmake --build --preset release -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@$(STAGE) build-asan cmake --build --preset asan -j $(JOBS)

# ThreadSanitizer (clang): only what the threaded parts' tests need (README.md, "Two commands").
build-tsan: deps
	@cmake --preset tsan >/dev/null
	@$(STAGE) build-tsan cmake --build --preset tsan -j $(JOBS)

# The fuzz harnesses, with clang and libFuzzer (README.md, "Fuzzing").
build-fuzz: deps
	@cmake --preset fuzz >/dev/null
	@$(STAGE) build-fuzz cmake --build --preset fuzz -j $(JOBS)

# Only what play needs: the game and the switchboard scripts/play serves
# the sample remote files with (PLAY_TARGETS), not the tests and fuzz replays.
PLAY_TARGETS := morva morva-switchboard

build-play: deps
	@cmake --preset release >/dev/null
	@$(STAGE) build-play cmake --build --preset release -j $(JOBS) --target $(PLAY_TARGETS)

run: build-play
	@scripts/play

test: test-release test-asan test-tsan tidy test-web

test-release: build
	@$(STAGE) test-release ctest --preset release -j $(JOBS)

test-asan: build-asan
	@$(STAGE) test-asan ctest --preset asan -j $(JOBS)

test-tsan: build-tsan
	@$(STAGE) test-tsan ctest --preset tsan -j $(JOBS)

# clang-tidy (.clang-tidy) over every .cpp file, with the release build's
# compile commands; it needs the build configured, not built.
tidy: deps
	@cmake --preset release >/dev/null
	@$(STAGE) tidy scripts/tidy -j $(JOBS)

bench: build
	@scripts/install-deps bench
	@scripts/bench

# Each harness for FUZZ_SECONDS (default 60) seconds; scripts/fuzz has the knobs.
fuzz: build-fuzz
	@$(STAGE) fuzz scripts/fuzz

# The web build (README.md, "The web build"): emscripten from Debian, and the
# libraries built for it from Debian's source packages once (scripts/web-deps)
# into build-web/deps; the page is build-web/index.html. At most 4 jobs (each
# emscripten compile is large), fewer on a smaller machine.
WEB_JOBS ?= $(if $(filter 1 2 3,$(JOBS)),$(JOBS),4)

web-deps: deps
	@$(STAGE) web-deps scripts/web-deps $(WEB_JOBS)

# Two builds: morva.js with threads, for a host that sends the cross-origin
# isolation headers, and morva-st.js without them, for one that does not.
web: web-deps
	@NODE_PATH=/usr/share/nodejs emcmake cmake --preset web >/dev/null
	@NODE_PATH=/usr/share/nodejs $(STAGE) build-web cmake --build --preset web -j $(WEB_JOBS)
	@NODE_PATH=/usr/share/nodejs emcmake cmake --preset web-st >/dev/null
	@NODE_PATH=/usr/share/nodejs $(STAGE) build-web-st cmake --build --preset web-st -j $(WEB_JOBS)

# The page in headless Chromium with a phone's screen (tests/web: every
# test_*.py), served also by the switchboard (build-play builds it) and by
# nginx. MORVA_WEB_REQUIRED: a test finding no web build fails, never skips.
test-web: web build-play
	@cd tests/web && MORVA_WEB_REQUIRED=1 $(CURDIR)/$(STAGE) test-web \
	  /usr/bin/python3 -m unittest discover -v -s . -p 'test_*.py'

clean:
	rm -rf build build-asan build-tsan build-fuzz build-web/game build-web/game-st
