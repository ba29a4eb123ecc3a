# Thin wrapper around CMake: every target first installs what is missing.
BUILD ?= build
# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer: make sanitize, the clang
# half of make check, and make fuzz all use this one folder.
SAN_BUILD ?= build-sanitize
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FORMAT_DIRS := src tests bench fuzz
FUZZ_TARGETS := record_load text_value month_report settings

.PHONY: all deps configure build run test test-windows test-windows-gui bench install install-autostart uninstall package clean check format-check sanitize-build sanitize tsan fuzz

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, built in a folder of its own with what it needs (no tests, benchmarks or
# their tools), started with a home folder of its own there: its record file, settings and run
# mark go to $(RUN_BUILD)/home, never into yours. XAUTHORITY keeps the X display open to it.
RUN_BUILD ?= build-run
RUN_HOME = $(abspath $(RUN_BUILD))/home
run:
	@scripts/install-deps --run
	@if [ ! -f $(RUN_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(RUN_BUILD) -DCLOCKWREN_BUILD_TESTS=OFF -DCLOCKWREN_BUILD_BENCH=OFF $(CMAKE_FLAGS); fi
	cmake --build $(RUN_BUILD) -j $(JOBS) --target clockwren
	@mkdir -p $(RUN_HOME)
	@echo "make run: starting Clockwren; its window comes up minimized, in the taskbar (closing it stamps the OUT line)."
	@echo "make run: its record file and settings are in $(RUN_HOME), not in your home folder."
	cd $(RUN_HOME) && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
	    XAUTHORITY="$${XAUTHORITY:-$$HOME/.Xauthority}" HOME="$(RUN_HOME)" $(abspath $(RUN_BUILD))/src/clockwren

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 120

# The core, the settings, the platform layer and the server's sender cross-built for Windows
# (mingw-w64) and their tests run under Wine, the server's against a PostgreSQL 15 on loopback; Qt
# Core, OpenSSL and libpq for Windows are built once per machine into a cache.
test-windows:
	@JOBS=$(JOBS) scripts/test-windows

# The whole program for Windows under Wine and Xvfb: IN at its start, OUT at Wine's log-off, also
# with the method サーバー against a PostgreSQL 15 with TLS. Builds Qt Gui and Widgets for Windows
# into the cache first (long: not part of CI).
test-windows-gui:
	@JOBS=$(JOBS) scripts/test-windows-gui

bench: build
	@set -e; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; "$$b"; done

# A per-user install into ~/.local (or PREFIX). The list of what it put in place is kept for
# make uninstall; make install-autostart also starts the program at every login.
INSTALL_PREFIX = $(or $(PREFIX),$(HOME)/.local)
AUTOSTART = $(or $(XDG_CONFIG_HOME),$(HOME)/.config)/autostart/clockwren.desktop
install: build
	cmake --install $(BUILD) --prefix $(INSTALL_PREFIX)
	cp $(BUILD)/install_manifest.txt $(BUILD)/installed_by_make.txt

install-autostart: install
	mkdir -p $(dir $(AUTOSTART))
	cp $(INSTALL_PREFIX)/share/applications/clockwren.desktop $(AUTOSTART)

uninstall:
	@test -f $(BUILD)/installed_by_make.txt || { echo "uninstall: $(BUILD)/installed_by_make.txt is missing: nothing was installed by make install from $(BUILD)" >&2; exit 1; }
	@entry=$$(grep '/share/applications/clockwren.desktop$$' $(BUILD)/installed_by_make.txt); \
	    if [ -n "$$entry" ] && cmp -s "$$entry" $(AUTOSTART); then rm -v $(AUTOSTART); fi
	xargs -d '\n' rm -fv < $(BUILD)/installed_by_make.txt
	rm $(BUILD)/installed_by_make.txt

# The Debian package clockwren_<version>_<arch>.deb, here: a Release build of the program alone
# with Debian's build flags, packed by CPack, then checked by lintian.
PKG_BUILD ?= build-package
package:
	@scripts/install-deps --package
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCLOCKWREN_DEB=ON \
	    -DCLOCKWREN_BUILD_TESTS=OFF -DCLOCKWREN_BUILD_BENCH=OFF \
	    "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack
	cp $(PKG_BUILD)/clockwren_*.deb .
	lintian --fail-on error $(PKG_BUILD)/clockwren_*.deb

# Also: every source and header opens with the project's license line.
format-check: deps
	find $(wildcard $(FORMAT_DIRS)) -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror
	@missing=$$(find $(wildcard $(FORMAT_DIRS)) \( -name '*.cpp' -o -name '*.h' \) -print0 | \
	    xargs -0 grep -L -m1 '^// SPDX-License-Identifier: MIT$$'); \
	    if [ -n "$$missing" ]; then echo "no SPDX-License-Identifier line in:" $$missing >&2; exit 1; fi

# Formatting, then everything built with -Werror: g++ in the folder make test uses, clang++ in the
# sanitizer folder, so neither is built a second time.
check: format-check sanitize-build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCLOCKWREN_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

sanitize-build: deps
	@if [ ! -f $(SAN_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(SAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCLOCKWREN_SANITIZE=ON -DCLOCKWREN_WERROR=ON; fi
	cmake --build $(SAN_BUILD) -j $(JOBS)

sanitize: sanitize-build
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

# What runs on several threads, under ThreadSanitizer: the record work (the load of a large file
# in parts, the start's work beside the toolkit), the run's life with its mark refreshed on a
# thread of its own, and the server's sender on its thread, alone and behind the program's link
# (against a PostgreSQL server each server test starts for itself).
TSAN_BUILD ?= build-tsan
TSAN_TARGETS := record_test start_record_test run_life_test run_mark_keeper_test \
    server_sender_test server_link_test clockwren_server_module
TSAN_TESTS := ^(Table/DayTable|RecordFile|Files/StartRecord|Record|Sequences/RunLife|RunMarkKeeperTest|HeldRefreshTest|server_sender_test|server_link_test)
tsan: deps
	@if [ ! -f $(TSAN_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(TSAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCLOCKWREN_TSAN=ON -DCLOCKWREN_BUILD_BENCH=OFF; fi
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)'

# Each fuzz target for FUZZ_SECONDS under libFuzzer, from its seeds in fuzz/corpus/ and the inputs
# it found before (kept in the build folder). "make -j4 fuzz" runs the four side by side.
fuzz: $(addprefix fuzz-,$(FUZZ_TARGETS))

# QSettings' own cache looks like a leak after every input (see fuzz/CMakeLists.txt).
FUZZ_OPTIONS_settings := -detect_leaks=0

fuzz-%: sanitize-build
	mkdir -p $(SAN_BUILD)/fuzz/found-$*
	cd $(SAN_BUILD)/fuzz && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
	    ./$*_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(FUZZ_OPTIONS_$*) \
	    found-$* $(CURDIR)/fuzz/corpus/$*

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(PKG_BUILD) $(RUN_BUILD)
