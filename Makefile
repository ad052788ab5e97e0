# Thin wrapper around CMake; every target installs what is missing first.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
BENCH_DIR ?= build-bench
PACKAGE_DIR ?= build-package
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
UI ?= ON
CMAKE_FLAGS ?=

.PHONY: all deps build run sample screenshot test test-sanitize test-tsan fuzz bench package package-check clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_BUILD_UI=$(UI) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/ui/kestrane

sample: build
	@scripts/run-sample $(BUILD_DIR)

screenshot: build
	@$(BUILD_DIR)/ui/kestrane-screenshot docs/window.png && echo "docs/window.png"

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON -DKESTRANE_BUILD_UI=$(UI) \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The engine runs a pool of page loaders: its tests and the CLI's run again under ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_TSAN=ON -DKESTRANE_BUILD_UI=OFF \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target kestrane_engine_tests kestrane_cli_tests
	@cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L "engine|cli"

# libFuzzer targets under AddressSanitizer and UBSan, for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600).
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_FUZZ=ON \
		-DKESTRANE_BUILD_TESTS=OFF -DKESTRANE_BUILD_UI=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target page_fuzzer contents_fuzzer run_fuzzer
	@scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF -DKESTRANE_BUILD_UI=OFF \
		-DKESTRANE_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@scripts/run-bench $(BENCH_DIR)

# kestrane_VERSION_ARCH.deb in PACKAGE_DIR, from a release build of its own (no tests, no sanitizers), with the
# hardening flags Debian builds its packages with (dpkg-buildflags).
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package:
	@scripts/install-deps package
	@cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_DIR) -j $(JOBS)
	@cd $(PACKAGE_DIR) && rm -f kestrane_*.deb && cpack -G DEB >/dev/null && ls "$$PWD"/kestrane_*.deb

# The package, checked by lintian: an error fails, warnings are listed.
package-check: package
	@lintian --fail-on error --info $(PACKAGE_DIR)/kestrane_*.deb

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(BENCH_DIR) $(PACKAGE_DIR)
