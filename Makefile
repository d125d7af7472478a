# Thin wrapper over CMake; see README.md.
JOBS ?= $(shell nproc)
GENERATOR := $(if $(shell command -v ninja),-G Ninja,)
FUZZ_SECONDS ?= 15

.PHONY: all configure build run app test asan-test fuzz-smoke bench bench-smoke clean

all: build

configure:
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build build -j $(JOBS)

# Builds only the program it runs, not the tests and benchmarks.
run: configure
	cmake --build build -j $(JOBS) --target vantrel
	./build/cli/vantrel solve engineering unit_conversion '2.2 kOhm Ohm'

# Builds the web application alone and starts it (stop it with Ctrl+C). APP_ARGS is its command
# line: a port, 0 for any free one, or --open; then a website directory.
APP_ARGS ?=
app: configure
	cmake --build build -j $(JOBS) --target vantrel-app
	./build/app/vantrel-app $(APP_ARGS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

asan-test:
	CC=clang CXX=clang++ cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

fuzz-smoke:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	./fuzz/smoke.sh build-fuzz/fuzz $(FUZZ_SECONDS)

bench: build
	./build/bench/vantrel_bench

bench-smoke: build
	./build/bench/vantrel_bench --benchmark_min_time=0.001

clean:
	rm -rf build build-asan build-fuzz
