# Entry points: `make run`, `make test`, `make build`. See README.md.
SHELL := /bin/bash
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
JOBS ?= $(shell nproc)

RELEASE_DIR := build/release
TEST_DIR := build/asan

.PHONY: deps build run test build-tests clean format

deps:
	@tools/install-deps.sh

# Optimised build; programs land in build/bin/.
build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCORVANE_OUTPUT_DIR=$(CURDIR)/build/bin -DCORVANE_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# TARGET: what the trace driver traces until the window exists.
run: build
	@tools/run.sh $(CURDIR)/build/bin $(TARGET)

# Tests are built with AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
build-tests: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON \
	  -DCORVANE_OUTPUT_DIR=$(CURDIR)/$(TEST_DIR)/bin -DCORVANE_BUILD_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-tests
	$(SUDO) ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
