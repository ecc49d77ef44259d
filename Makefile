# Top-level entry points; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all build test sanitize example run clean format bench bench-small bench-build

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRAWLEX_SANITIZE=ON -DTRAWLEX_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds Trawlex and runs it on the bundled example.
example run: build
	sh examples/run.sh $(BUILD)

# Benchmark on a generated base of a million messages (kept in bench/data between runs),
# side by side with grep; writes bench/RESULTS.md. bench-small: the same on 10,000, once, for CI.
bench-build:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench: bench-build
	python3 bench/run_bench.py --build $(BENCH_BUILD) --data bench/data --messages 1000000 \
	  --f-messages 100000 --runs 3 --results bench/RESULTS.md

bench-small: bench-build
	python3 bench/run_bench.py --build $(BENCH_BUILD) --data bench/data-small --messages 10000 \
	  --f-messages 1000 --runs 1 --results bench/data-small/RESULTS.md

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
