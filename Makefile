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

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
