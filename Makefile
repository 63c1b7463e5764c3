# The two commands a newcomer needs: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
BUILD_ASAN := build-asan
BUILD_BENCH := build-bench
BUILD_PACKAGE := build-package
CMAKE_FLAGS ?=

PACKAGES := g++ cmake ninja-build pkg-config libicu-dev libplist-dev qt6-base-dev qt6-svg-dev \
	libqt6svg6 qcoro-qt6-dev libgtest-dev libgmock-dev libbenchmark-dev nodejs \
	fonts-dejavu-core fontconfig dbus-daemon lld xvfb x11-utils imagemagick libssl-dev zlib1g-dev libxcb1-dev \
	clang libclang-rt-14-dev openbox trayer xdotool dbus-bin at-spi2-core python3-pyatspi weston qt6-wayland
BENCH_PACKAGES := nlohmann-json3-dev rapidjson-dev libsimdjson-dev
# Only `make fuzz` needs these.
FUZZ_PACKAGES := clang libclang-rt-14-dev
BUILD_FUZZ := build-fuzz
# How long each harness runs, how many run side by side, the longest input tried.
FUZZ_SECONDS ?= 120
FUZZ_JOBS ?= 4
FUZZ_MAX_LEN ?= 8192
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps bench-deps fuzz-deps build build-asan test test-package run bench fuzz package clean

all: build

# Installs only the Debian packages that are missing.
deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

bench-deps: deps
	@missing=""; for p in $(BENCH_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

fuzz-deps: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# `make run` and `make test` build without optimisation, which compiles in half the time,
# and with line tables only (-g1: backtraces and sanitizer reports name files and lines),
# which compiles a third faster than full debug information; configure a tree of your own
# with -DCMAKE_BUILD_TYPE=Debug for that. They compile with clang, which builds this code
# in less than half the time g++ takes (most of it goes into instantiating templates), so
# that a clean `make test` fits in half an hour on two cores. The benchmarks and the
# release package are built with clang too, optimised, in trees of their own: what ships
# is built by the compiler the tests run. (g++ 12 still builds the tree.)
DEBUG_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_CXX_COMPILER=clang++
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(DEBUG_FLAGS) -DTESSA_BENCH=OFF $(CMAKE_FLAGS)

$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) -G Ninja $(DEBUG_FLAGS) -DTESSA_SANITIZE=ON -DTESSA_CORE_ONLY=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

build-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)

# Every test, then the core tests again under AddressSanitizer and UBSan, then the
# optimised program that ships under the tests labelled `shipped` (which the Debug pass
# leaves to it: they run once, against what users install).
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE shipped
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-package

# The package's tree, configured exactly as `make package` configures it; only what the
# control tests and the main end-to-end test need is built there. Optimised at -O2, as
# Debian builds its packages: -O3 takes a quarter longer to compile this code for no
# gain a desktop program would show.
PACKAGE_FLAGS := -DCMAKE_BUILD_TYPE=Release '-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG' \
	-DCMAKE_CXX_COMPILER=clang++ -DTESSA_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
SHIPPED_TARGETS := tessaline tessaline-launchctl tessaline-fake-notifications control_tests shell_screen_ink_tests
test-package: deps
	cmake -S . -B $(BUILD_PACKAGE) -G Ninja $(PACKAGE_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD_PACKAGE) -j $(JOBS) --target $(SHIPPED_TARGETS)
	cd $(BUILD_PACKAGE) && ctest --output-on-failure -j $(JOBS) -L shipped

# The application on the desktop: against the bot installed with it, else the
# stand-in bot in a demo home under $(BUILD)/demo (see testing/demo/run.sh).
run: build
	@TESSA_BOT_DIR="$(TESSA_BOT_DIR)" bash testing/demo/run.sh $(BUILD)

bench: bench-deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTESSA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target $(notdir $(basename $(wildcard bench/*_bench.cpp)))
	@for b in $(BUILD_BENCH)/bench/*_bench; do echo "== $$b"; $$b; done

# The libFuzzer harnesses (fuzz/) built with clang under ASan/UBSan, each run
# for FUZZ_SECONDS from its saved corpus, FUZZ_JOBS at a time. New inputs go to
# $(BUILD_FUZZ)/corpus/<target>, findings to $(BUILD_FUZZ)/findings (copy a
# fixed one into fuzz/corpus/<target>/ so that the test suite replays it).
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSA_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz
	@mkdir -p $(BUILD_FUZZ)/findings $(BUILD_FUZZ)/logs
	@ls fuzz/corpus | xargs -P $(FUZZ_JOBS) -I{} sh -c 'mkdir -p $(BUILD_FUZZ)/corpus/{} && \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(BUILD_FUZZ)/fuzz/fuzz_{} \
	    -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(BUILD_FUZZ)/findings/{}- $(BUILD_FUZZ)/corpus/{} fuzz/corpus/{} \
	    > $(BUILD_FUZZ)/logs/{}.log 2>&1; echo "{}: exit $$? $$(grep -o "Done [0-9]* runs in [0-9]* second" $(BUILD_FUZZ)/logs/{}.log)"'
	@! ls $(BUILD_FUZZ)/findings | grep -q . || { echo "Findings in $(BUILD_FUZZ)/findings:"; ls $(BUILD_FUZZ)/findings; exit 1; }

# The release download: $(BUILD_PACKAGE)/tessaline-linux-x86_64.tar.gz, a relocatable
# install under one folder named by the version. Sign it and write its feed item with
#   $(BUILD_PACKAGE)/tools/update_signer/tessaline-update-signer sign <key.pem> <tarball> <version> <https address>
# (`keygen <key.pem>` makes the key pair; its public key is TESSA_UPDATE_PUBLIC_KEY).
package: deps
	cmake -S . -B $(BUILD_PACKAGE) -G Ninja $(PACKAGE_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD_PACKAGE) -j $(JOBS) --target tessaline tessaline-launchctl tessaline-update-signer
	cd $(BUILD_PACKAGE) && cpack --config CPackConfig.cmake
	@echo "Built $(BUILD_PACKAGE)/tessaline-linux-x86_64.tar.gz"

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_FUZZ) $(BUILD_PACKAGE) compile_commands.json
