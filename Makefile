# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands: `make run` starts the oscilloscope, `make test` runs every test.
# Both install the Debian packages they need first (apt-get, through sudo when not root).
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
# Warnings are errors in every build the Makefile configures (and so in CI).
WERROR ?= ON
JOBS ?= $(shell nproc)
# A build folder the Makefile did not make is used as it is, with whatever generator made
# it (the README's plain `cmake -S . -B build` makes Unix Makefiles).
CMAKE_GENERATOR ?= Ninja

BUILD_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libasound2-dev libsndfile1-dev libsoxr-dev libfftw3-dev libxcb-shm0-dev \
                  libpipewire-0.3-dev libpulse-dev \
                  libgtest-dev libgmock-dev \
                  libbenchmark-dev fonts-liberation fonts-urw-base35
RUN_PACKAGES := libasound2-plugins qt6-translations-l10n
TEST_PACKAGES := pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber pipewire-pulse dbus-daemon sox xvfb xauth xdotool x11-apps clang libclang-rt-14-dev \
                 weston libweston-10-dev qt6-wayland x11-utils at-spi2-core python3-gi gir1.2-atspi-2.0 \
                 appstream dpkg-dev file python3 imagemagick desktop-file-utils man-db lintian \
                 python3-pyvisa python3-pyvisa-py
BENCH_PACKAGES := libx11-dev libxtst-dev libxdamage-dev xoscope tmux openbox

.PHONY: run test test-plain test-asan test-fuzz build deps deps-run deps-test asan fuzzers minimal bench bench-base fuzz \
        soak install uninstall package clean

define apt_install
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  sudo=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
	  echo "Installing:" $$missing; \
	  $$sudo apt-get -o DPkg::Lock::Timeout=600 update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
	    --no-install-recommends $$missing; \
	fi
endef

deps-run:
	$(call apt_install,$(BUILD_PACKAGES) $(RUN_PACKAGES))

deps-test:
	$(call apt_install,$(BUILD_PACKAGES) $(RUN_PACKAGES) $(TEST_PACKAGES))

# CMAKE_ARGS: more options for the first configuring of $(BUILD), for example
# -DTRAZAN_TESTS=OFF to build the program alone.
CMAKE_ARGS ?=
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target trazan
	./$(BUILD)/trazan

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=Debug -DTRAZAN_SANITIZE=ON

asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The fuzz targets (clang's libFuzzer, every library with the fuzzer's coverage and the
# sanitizers) in a build directory of their own.
FUZZ_BUILD ?= build-fuzz
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DTRAZAN_FUZZ=ON -DTRAZAN_TESTS=OFF

fuzzers: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# A build with every optional input left out (PipeWire, PulseAudio, WAV files), as a
# distribution without their libraries makes it: built, tests included, never run.
MINIMAL_BUILD ?= build-minimal
$(MINIMAL_BUILD)/CMakeCache.txt:
	cmake -S . -B $(MINIMAL_BUILD) -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTRAZAN_WITH_PIPEWIRE=OFF -DTRAZAN_WITH_PULSE=OFF -DTRAZAN_WITH_SNDFILE=OFF -DTRAZAN_WITH_X11=OFF

minimal: $(MINIMAL_BUILD)/CMakeCache.txt
	cmake --build $(MINIMAL_BUILD) -j $(JOBS)

# `make test`: the plain, sanitized, fuzz and minimal builds side by side, then the tests
# of the first three side by side (README, "What runs where"); each pass's output comes
# whole.
test: deps-test
	@$(MAKE) --no-print-directory -j 4 -O build asan fuzzers minimal
	@$(MAKE) --no-print-directory -j 3 -O test-plain test-asan test-fuzz

# End-to-end scripts drive real sound servers on a machine that may be busy: one that
# fails is run once more (E2E_TRIES); the other tests get one try.
E2E_TRIES ?= 2
define ctest_pass
	cd $(1) && ctest --output-on-failure -j $(JOBS) -LE e2e && \
	  ctest --output-on-failure -j $(JOBS) -L e2e --repeat until-pass:$(E2E_TRIES)
endef

test-plain:
	@echo "=== plain build (RelWithDebInfo) ==="
	$(call ctest_pass,$(BUILD))

test-asan:
	@echo "=== AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (Debug) ==="
	$(call ctest_pass,$(ASAN_BUILD))

test-fuzz:
	@echo "=== fuzz targets, a few seconds each ==="
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(BENCH_BASE_BUILD) $(FUZZ_BUILD) $(MINIMAL_BUILD)

# --- Figures ------------------------------------------------------------------------------
# `make bench`: per-pass kernels, the whole program measured from outside under Xvfb on the
#  demo input and on every sound route (private PulseAudio and PipeWire servers, beside
#  Debian's xoscope); one table, each figure with its target and the command that produced
#  it (docs/performance.md). BENCH_BASE is the commit the figures are set against, built
#  from `git archive` into $(BENCH_BASE_BUILD)/src (the working tree is never touched) and
#  measured interleaved with this tree's build: by default bench/base_commit.
#  BENCH_ARGS go to bench/run.py (--quick: shorter windows; --bare or --desktop=bus,wm: what
#  the private desktop has around the programs).
BENCH_BASE ?= $(shell sed -n '/^[0-9a-f]\{40\}/{s/ .*//;p;q}' bench/base_commit)
BENCH_BASE_BUILD ?= build-bench-base
BENCH_ARGS ?=
$(BENCH_BUILD)/CMakeCache.txt:
	cmake -S . -B $(BENCH_BUILD) -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=Release -DTRAZAN_BENCH=ON \
	  -DTRAZAN_TESTS=OFF -DTRAZAN_PASS_COUNTER=ON

bench-base:
	@commit=$$(git rev-parse --verify -q "$(BENCH_BASE)^{commit}") || { echo "no commit $(BENCH_BASE)" >&2; exit 2; }; \
	if [ "$$(cat $(BENCH_BASE_BUILD)/commit 2>/dev/null)" != "$$commit" ]; then \
	  rm -rf $(BENCH_BASE_BUILD) && mkdir -p $(BENCH_BASE_BUILD)/src && \
	  git archive "$$commit" | tar -x -C $(BENCH_BASE_BUILD)/src && \
	  cmake -S $(BENCH_BASE_BUILD)/src -B $(BENCH_BASE_BUILD)/build -G $(CMAKE_GENERATOR) -DTRAZAN_WERROR=OFF \
	    -DCMAKE_BUILD_TYPE=Release -DTRAZAN_TESTS=OFF -DTRAZAN_PASS_COUNTER=ON >/dev/null && \
	  echo "$$commit" >$(BENCH_BASE_BUILD)/commit; \
	fi; \
	cmake --build $(BENCH_BASE_BUILD)/build -j $(JOBS) --target trazan

bench: deps-test
	$(call apt_install,$(BENCH_PACKAGES))
	@$(MAKE) --no-print-directory $(BENCH_BUILD)/CMakeCache.txt
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory bench-base
	python3 bench/run.py $(BENCH_BUILD) --base=$(BENCH_BASE_BUILD)/build $(BENCH_ARGS)

# --- Robustness and desktop install -------------------------------------------------------
# `make fuzz`: every fuzz target for FUZZ_SECONDS (clang's libFuzzer, build dir FUZZ_BUILD).
# `make soak`: the ASan program and the plain one side by side on the demo input under Xvfb,
#  SOAK_SECONDS of the same random user actions from SOAK_SEED; then both alive and
#  answering, no sanitizer report, and the plain one's memory flat after the first minute.
# `make install`: the program (stripped) and its desktop files under PREFIX (DESTDIR
#  honoured); every file it wrote is listed in INSTALL_MANIFEST, with the folders it made,
#  and `make uninstall` removes those files, then those folders once empty, and nothing else.
# `make package`: a Debian package of the same files in $(BUILD), the same bytes from the
#  same sources: every file dated by the last commit (SOURCE_DATE_EPOCH).
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 600
SOAK_SEED ?= 1
PREFIX ?= /usr/local
INSTALL_MANIFEST ?= $(BUILD)/installed-files.txt

fuzz: deps-test
	@$(MAKE) --no-print-directory fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD)

soak: deps-test
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory asan
	python3 soak/soak.py $(ASAN_BUILD)/trazan $(BUILD)/trazan --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)

install: deps-run
	@$(MAKE) --no-print-directory build
	@# The folders this install makes, for uninstall to take away again once empty: an
	@# install into a scratch folder first shows which it needs, and those missing here
	@# are made (with those an earlier install made, as its manifest says).
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	  { (cd "$$stage" && find . -mindepth 1 -type d | sed 's|^\.||') | \
	      while IFS= read -r d; do [ -d "$(DESTDIR)$$d" ] || echo "$(DESTDIR)$$d/"; done; \
	    [ ! -f "$(INSTALL_MANIFEST)" ] || grep '/$$' "$(INSTALL_MANIFEST)" || true; } | sort -u >"$(BUILD)/made-folders.txt"
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@# cmake --install writes its own manifest, without DESTDIR, and a later install of the
	@# same build (the package test's) replaces it: the one kept here names the files written,
	@# then the folders made, each ending in a slash.
	sed 's|^|$(DESTDIR)|; $$a\' $(BUILD)/install_manifest.txt | cat - $(BUILD)/made-folders.txt >"$(INSTALL_MANIFEST)"
	@echo "Installed $$(grep -vc '/$$' "$(INSTALL_MANIFEST)") files in $$(grep -c '/$$' "$(INSTALL_MANIFEST)") new folders," \
	  "listed in $(INSTALL_MANIFEST)"

uninstall:
	@[ -s "$(INSTALL_MANIFEST)" ] || { echo "Nothing to uninstall: no $(INSTALL_MANIFEST)" >&2; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  case $$f in */) continue ;; esac; \
	  if [ -e "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "Removed $$f"; fi; \
	done <"$(INSTALL_MANIFEST)"
	@# Then the folders the install made, deepest first, where nothing else was put since.
	@grep '/$$' "$(INSTALL_MANIFEST)" | sort -r | while IFS= read -r d; do \
	  ! rmdir -- "$$d" 2>/dev/null || echo "Removed $$d"; done
	@# The desktop's menu and icon caches forget the program, as after a package's removal.
	@if [ -z "$(DESTDIR)" ]; then \
	  ! command -v update-desktop-database >/dev/null || update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null || true; \
	  [ ! -f "$(PREFIX)/share/icons/hicolor/index.theme" ] || ! command -v gtk-update-icon-cache >/dev/null || \
	    gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" || true; \
	fi
	rm -f "$(INSTALL_MANIFEST)"

# The last commit's time, or without git the changelog's newest entry's.
SOURCE_DATE_EPOCH ?= $(shell git -C "$(CURDIR)" log -1 --format=%ct 2>/dev/null || \
  date -d "$$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)

# The build sees the date too, so that whatever it records of one is the commit's.
package: deps-test
	@SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) $(MAKE) --no-print-directory build
	cd $(BUILD) && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB
	dpkg-deb -I $(BUILD)/trazan_$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/CMakeCache.txt)_$$(dpkg --print-architecture).deb
