# Entry points: `make run`, `make test`, `make build`. See README.md.
SHELL := /bin/bash
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
JOBS ?= $(shell nproc)

RELEASE_DIR := build/release
TEST_DIR := build/asan
TSAN_DIR := build/tsan
TSAN_TESTS := tst_asn_resolver tst_lookup_workers tst_lookups_lab

.PHONY: deps build run test build-tests tsan clean format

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

# The lookup object and its workers under ThreadSanitizer; a report fails the run. Not part of
# `make test` yet: with the distribution's Qt, which is not built for ThreadSanitizer, it reports
# Qt's own mutex fast path and container internals.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=OFF \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCORVANE_OUTPUT_DIR=$(CURDIR)/$(TSAN_DIR)/bin -DCORVANE_BUILD_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS) lookup_agent fake_geo_http \
	  fake_whois
	$(SUDO) env TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_DIR) --output-on-failure \
	  -j $(JOBS) -R '^($(subst $() ,|,$(TSAN_TESTS)))$$'

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
