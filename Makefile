# The two commands: `make run` and `make test`. Everything else is a step of those.
SHELL := /bin/bash
JOBS := $(shell nproc)
# Build against another service: make run SERVICE_ORIGIN=https://vault.example.com
SERVICE_ORIGIN ?=
ORIGIN_ARG := $(if $(SERVICE_ORIGIN),-DNUVREL_SERVICE_ORIGIN=$(SERVICE_ORIGIN))
# Tests bind the test build's service port themselves; a port of its own keeps `make run` beside them.
TEST_ORIGIN_ARG := -DNUVREL_SERVICE_ORIGIN=$(or $(SERVICE_ORIGIN),http://127.0.0.1:47614)

.PHONY: run test setup build build-test

setup:
	@scripts/setup

# The build `make run` starts compiles what it runs, and no test targets.
build: setup
	@cmake -S . -B build -DNUVREL_TEST_BUILD=OFF -DNUVREL_BUILD_TESTS=OFF $(ORIGIN_ARG) >/dev/null
	@cmake --build build -j$(JOBS) -- --no-print-directory

build-test: setup
	@cmake -S . -B build-test -DNUVREL_TEST_BUILD=ON $(TEST_ORIGIN_ARG) >/dev/null
	@cmake --build build-test -j$(JOBS) -- --no-print-directory

run: build
	@scripts/run build

test: build-test
	@scripts/test build-test

.PHONY: bench
bench: build build-test
	@scripts/bench build build-test

# Each fuzz target for ten minutes over its checked-in seeds (clang with libFuzzer needed): the
# bridge's messages, then the update manifest and signature files.
.PHONY: fuzz
fuzz: build-test
	@for target in bridge_fuzz:seeds update_fuzz:update_seeds; do \
	  name=$${target%%:*}; mkdir -p build-test/src/$${name}_corpus; \
	  build-test/src/$$name -max_total_time=600 -max_len=131072 -rss_limit_mb=2048 \
	    -dict=src/tests/fuzz/$$name.dict build-test/src/$${name}_corpus \
	    src/tests/fuzz/$${target#*:} || exit 1; \
	done

# Every screen state as pictures in both languages, themes and widths: build/catalogue/index.html.
.PHONY: catalogue
catalogue:
	@npx --no-install vitest run -c vitest.catalogue.config.ts

# The Debian package and the signed update files of a release build, in build-release/
# (README: "Packages and releases"):
#   make package SERVICE_ORIGIN=https://vault.example.com UPDATE_PUBLIC_KEY=path/to/update.pub
#   make release (the same settings) RELEASE_KEY=path/to/update.key RELEASE_NOTES="..."
UPDATE_PUBLIC_KEY ?=
RELEASE_KEY ?=
RELEASE_NOTES ?=
.PHONY: package package-check release
package: setup
	@SERVICE_ORIGIN='$(SERVICE_ORIGIN)' UPDATE_PUBLIC_KEY='$(UPDATE_PUBLIC_KEY)' scripts/package build build-release

release: setup
	@[ -n '$(RELEASE_KEY)' ] || { echo "make release needs RELEASE_KEY=path/to/secret.key" >&2; exit 1; }
	@SERVICE_ORIGIN='$(SERVICE_ORIGIN)' UPDATE_PUBLIC_KEY='$(UPDATE_PUBLIC_KEY)' scripts/package build build-release
	@RELEASE_NOTES='$(RELEASE_NOTES)' scripts/release build-release '$(RELEASE_KEY)' build-release/release

# A check build of the package, then the validators and the unpacked program (part of `make test`).
package-check: setup
	@scripts/package check build-package-check
