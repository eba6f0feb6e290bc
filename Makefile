# Thin wrapper around CMake: `make test` builds everything and runs every test,
# then runs the unit tests again under the address and undefined-behaviour sanitizers.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= 4
PREFIX     ?= /usr/local
CMAKE_GEN  := -G Ninja
DEMO_DIR   ?= $(BUILD)/demo

.PHONY: all build test test-main test-asan install clean setup-demo setup-test

# What a fresh machine lacks is installed first (or named, when it cannot be).
setup-demo:
	@bash .ci/setup demo

setup-test:
	@bash .ci/setup test

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)

test: setup-test
	$(MAKE) test-main test-asan

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)

# Builds the library, qbcobc and qbr, compiles the sample ledger application (sources
# without markers) with qbcobc and records three runs of it; everything goes under $(BUILD).
.PHONY: demo
demo: setup-demo
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target quilbrane qbcobc qbr
	sh examples/demo.sh $(BUILD)/lib/libquilbrane.so $(BUILD)/bin/qbcobc $(BUILD)/bin/qbr $(DEMO_DIR)

# The libFuzzer targets of every reader (clang); doc/fuzzing.md says how to run them.
FUZZ_BUILD ?= build-fuzz
.PHONY: fuzz
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQB_BUILD_FUZZERS=ON -DQB_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# The Windows DLL (quilbrane.dll) for 32-bit x86, the main Windows target, and for x86-64,
# cross-built with MinGW-w64; `make windows-test` also runs its tests under Wine, each in a
# Wine prefix of its own kept in WINE_CACHE (created on first use).
WIN_BUILD  ?= build-windows
WIN_ARCHES ?= i686 x86_64
WINE_CACHE ?= $(HOME)/.cache/quilbrane-wine
.PHONY: windows windows-test setup-windows
setup-windows:
	@bash .ci/setup windows

windows: setup-windows
	@for arch in $(WIN_ARCHES); do \
	  cmake -S . -B $(WIN_BUILD)/$$arch $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$arch-w64-mingw32.cmake \
	    -DQB_WINEPREFIX=$(WINE_CACHE)/$$arch && \
	  cmake --build $(WIN_BUILD)/$$arch -j $(JOBS) || exit 1; \
	done

windows-test: windows
	@for arch in $(WIN_ARCHES); do \
	  sh tests/windows/wine_prefix.sh $$arch $(WINE_CACHE)/$$arch && \
	  ctest --test-dir $(WIN_BUILD)/$$arch --output-on-failure -j $(JOBS) || exit 1; \
	done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
