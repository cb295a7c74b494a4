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

build: setup
	@cmake -S . -B build -DNUVREL_TEST_BUILD=OFF $(ORIGIN_ARG) >/dev/null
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

# Every screen state as pictures in both languages, themes and widths: build/catalogue/index.html.
.PHONY: catalogue
catalogue:
	@npx --no-install vitest run -c vitest.catalogue.config.ts
