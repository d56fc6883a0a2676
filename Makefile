# Front door: every target installs what is missing, configures and builds
# first, so each works on a fresh machine.
.PHONY: all deps build build-asan run test test-release test-asan bench clean

JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

run: build
	@scripts/play

test: test-release test-asan

test-release: build
	@ctest --preset release

test-asan: build-asan
	@ctest --preset asan

bench: build
	@scripts/install-deps bench
	@scripts/bench

clean:
	rm -rf build build-asan
