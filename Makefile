# Entry points: `make run`, `make test`, `make build`. See README.md.
SHELL := /bin/bash
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
JOBS ?= $(shell nproc)

RELEASE_DIR := build/release
TEST_DIR := build/asan
TSAN_DIR := build/tsan
TSAN_TESTS := tst_asn_resolver tst_lookup_workers tst_lookups_lab tst_synopsis_generator \
  tst_map_router tst_dns_dialog_lab

.PHONY: deps build run test build-tests tsan fuzz clean format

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

# The AddressSanitizer tests, then the lookup workers' tests under ThreadSanitizer (`make tsan`).
test: build-tests
	$(SUDO) ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) tsan

# The lookup object and its workers, the synopsis worker, the route map's composing thread and
# the DNS dialog's query thread, under ThreadSanitizer; a report fails the run. The
# distribution's Qt is not built for it:
# tools/tsan.supp keeps out what its libraries do on their own memory, and
# tools/tsan_qt_events.cpp, linked into every program built here, tells it the ordering Qt's
# posted-event queue gives (see both files).
TSAN_EVENTS := $(CURDIR)/$(TSAN_DIR)/libcrv_tsan_qt_events.so
TSAN_LINK := -fsanitize=thread -Wl,--push-state,--no-as-needed $(TSAN_EVENTS) -Wl,--pop-state
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan.supp

$(TSAN_EVENTS): tools/tsan_qt_events.cpp
	@mkdir -p $(dir $@)
	$(CXX) -std=c++20 -O1 -g -fPIC -shared -fsanitize=thread -o $@ $< -ldl

tsan: deps $(TSAN_EVENTS)
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=OFF \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread "-DCMAKE_EXE_LINKER_FLAGS=$(TSAN_LINK)" \
	  -DCORVANE_OUTPUT_DIR=$(CURDIR)/$(TSAN_DIR)/bin -DCORVANE_BUILD_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS) lookup_agent fake_geo_http \
	  fake_whois
	$(SUDO) env $(TSAN_ENV) ctest --test-dir $(TSAN_DIR) --output-on-failure \
	  -j $(JOBS) -R '^($(subst $() ,|,$(TSAN_TESTS)))$$'

# The fuzz harnesses of tests/fuzz (clang, libFuzzer) built in build/fuzz, each run for
# FUZZ_SECONDS (default 15); prints executions and coverage per harness. `make test` replays
# their corpora without clang.
fuzz: deps
	@JOBS=$(JOBS) tools/fuzz.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
