# Top-level entry points; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= script base formats
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# make install: PREFIX is where the program lives, DESTDIR a staging root put before it.
PREFIX     ?= /usr/local
DESTDIR    ?=
BINDIR      = $(DESTDIR)$(PREFIX)/bin
MAN1DIR     = $(DESTDIR)$(PREFIX)/share/man/man1
DOCDIR      = $(DESTDIR)$(PREFIX)/share/doc/trawlex
EXAMPLE_SCRIPTS = $(wildcard examples/*.scr)
DEB_DIR    ?= .

.PHONY: all build program test sanitize tsan example run clean format bench bench-small \
	bench-build install uninstall deb fuzz

# A sanitizer report must never pass for the program's "found" (exit code 1): the sanitizers
# end a process they report on with an exit code of their own.
SANITIZER_ENV = ASAN_OPTIONS=exitcode=86:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1 \
  TSAN_OPTIONS=exitcode=86:halt_on_error=1:second_deadlock_stack=1

all: build

configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build:
	$(configure)
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests (install and deb need nothing else).
program:
	$(configure)
	cmake --build $(BUILD) -j $(JOBS) --target trawlex

# Fails when GoogleTest was missing at configure time, as then no test was built.
test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

install: program
	install -d "$(BINDIR)" "$(MAN1DIR)" "$(DOCDIR)/examples"
	install -m 0755 $(BUILD)/trawlex "$(BINDIR)/trawlex"
	install -m 0644 doc/trawlex.1 "$(MAN1DIR)/trawlex.1"
	install -m 0644 README.md LICENSE doc/trawlex-json.schema.json "$(DOCDIR)/"
	install -m 0644 $(EXAMPLE_SCRIPTS) "$(DOCDIR)/examples/"

uninstall:
	rm -f "$(BINDIR)/trawlex" "$(MAN1DIR)/trawlex.1" "$(DOCDIR)/README.md" "$(DOCDIR)/LICENSE" \
	  "$(DOCDIR)/trawlex-json.schema.json"
	rm -f $(foreach f,$(notdir $(EXAMPLE_SCRIPTS)),"$(DOCDIR)/examples/$(f)")
	-rmdir "$(DOCDIR)/examples" "$(DOCDIR)" 2>/dev/null

# Debian package trawlex_<version>_<arch>.deb in DEB_DIR (needs dpkg-dev).
deb: program
	sh packaging/deb/make_deb.sh $(BUILD) $(DEB_DIR)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRAWLEX_SANITIZE=ON -DTRAWLEX_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The parallel scan and the end-to-end tests under ThreadSanitizer. Left out: a signal that
# must end a program blocked in a read of standard input; ThreadSanitizer holds the signal
# back until the read returns, so that test would only hang.
TSAN_TESTS ?= ParallelScan|HeaderScan|TinyAreas|ScanFlow|BufFileShares|ScanTest|ScanWorkers|ConsoleTest|CopyResult|IndexResult|TextResult|ExampleTest|ResultGuard|NewMessages|FormatShares|AllocationFault|LongJson
TSAN_SKIP ?= ConsoleTest.SignalsWhileTheScriptIsRead
tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLEX_TSAN=ON -DTRAWLEX_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'

# Each libFuzzer target of tests/fuzz for FUZZ_SECONDS, built by clang with ASan and UBSan.
# New inputs go into $(FUZZ_BUILD)/corpus; a crashing input is left as
# $(FUZZ_BUILD)/crash-* (copy it into tests/fuzz/regressions/<target>/ to keep it).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTRAWLEX_SANITIZE=ON -DTRAWLEX_FUZZ=ON -DTRAWLEX_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t && \
	  $(SANITIZER_ENV) $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -error_exitcode=86 \
	    -artifact_prefix=$(FUZZ_BUILD)/crash-$$t- $(FUZZ_BUILD)/corpus/$$t \
	    tests/fuzz/corpus/$$t tests/fuzz/regressions/$$t || exit 1; \
	done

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
	  --f-messages 1000 --msg-messages 1000 --area-count 30 --area-messages 330 --runs 1 \
	  --results bench/data-small/RESULTS.md

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
