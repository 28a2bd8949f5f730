# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test: the program and all tests
#            in build/ (gcc), the core again under AddressSanitizer + UndefinedBehaviorSanitizer
#            in build-asan/ (clang), which also holds the fuzz targets for their short run
# make package       the Debian packages, build-package/qelt-headless_<version>_<arch>.deb (the
#                    program without a window, its user unit) and qelt_<version>_<arch>.deb (the window)
# make package-test  checks them, installs the first alone (as root) and runs it on the sandbox
#                    under its unit's restrictions, then both, starts the window, removes them
# make windows       the core, qelt-headless.exe and the core's tests for 64-bit Windows
#                    (MinGW-w64), in build-windows/, against libraries cross-built from
#                    Debian's sources into QELT_MINGW_PREFIX (tools/cross-deps)
# make windows-test  builds that and runs its tests under wine (tests/windows/run)
BUILD      := build
ASAN_BUILD := build-asan
PACKAGE_BUILD := build-package
WINDOWS_BUILD := build-windows
# Outside the tree and kept between runs: the cross-built libraries take minutes to make.
QELT_MINGW_PREFIX ?= $(HOME)/.cache/qelt-mingw
JOBS       := $(shell nproc)
# Most tests wait on their peers (a server's reply, the record page's 10-second cycle) more
# than they compute: twice as many tests as processors keep the processors busy.
TEST_JOBS  := $(shell echo $$(( $(JOBS) * 2 )))
# The seller's data lives outside the build tree, so rebuilding or cleaning never touches it.
QELT_DATA_FOLDER ?= $(HOME)/.local/share/qelt
export QELT_DATA_FOLDER

# The program as the seller runs it, and every test. Line tables are debug information enough
# for backtraces; full information doubles a test unit's compile and every link.
BUILD_CONFIG := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
# The core under the sanitizers, with assertions, and its tests; the same libraries carry the
# fuzzer's coverage, so the fuzz targets link against them (fuzz/run). -O1 keeps the fuzzers
# quick; the test code itself compiles at -O0, which the sanitizers check as well.
ASAN_CONFIG := -DCMAKE_BUILD_TYPE=Debug -DQELT_WERROR=ON \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQELT_TEST_CXX_FLAGS=-O0 \
    -DQELT_WITH_QT=OFF -DQELT_SANITIZE=ON -DQELT_FUZZ=ON

.PHONY: all deps build asan run test demo bench fuzz release clean
.PHONY: package package-test windows windows-test

all: build

deps:
	@tools/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(BUILD_CONFIG) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# A folder configured with another compiler (gcc, before) cannot become a clang one.
asan: deps
	@if [ -f $(ASAN_BUILD)/CMakeCache.txt ] && \
	    ! grep -q '^CMAKE_CXX_COMPILER:.*clang' $(ASAN_BUILD)/CMakeCache.txt; then \
	    rm -rf $(ASAN_BUILD); fi
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja $(ASAN_CONFIG) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@mkdir -p "$(QELT_DATA_FOLDER)"
	@echo "Data folder: $(QELT_DATA_FOLDER)"
	$(BUILD)/shell/qelt

# The fuzzers' short run comes before the last CTest run, so that run's summary closes.
test: build asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(TEST_JOBS) --timeout 300
	@FUZZ_BUILD=$(ASAN_BUILD) fuzz/run short
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

# The whole road without an Alipay account: a local record page and mail server.
demo: build
	@tools/sandbox/demo $(BUILD)/shell/qelt

# Speed and memory figures, each beside its peer.
bench: build
	@bench/run $(BUILD)

# The parsers of outside bytes under libFuzzer, FUZZ_SECONDS each (default 300).
fuzz: asan
	@FUZZ_BUILD=$(ASAN_BUILD) fuzz/run long $(FUZZ_SECONDS)

# The core as a packager builds it (Release, no -Werror): it must compile with every warning
# the optimiser adds. Not part of make test; .ci/run runs it.
release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELT_WITH_QT=OFF \
	    -DBUILD_TESTING=OFF -DQELT_BENCH=OFF >/dev/null
	@cmake --build build-release -j $(JOBS)

# The installed programs, built apart: their data goes to the user's data folder; one package
# for a server (qelt-headless, no Qt), one for the desktop (the window, menu entry, icons,
# AppStream metadata) on top of it. Compiled with Debian's hardening flags, as Debian's own
# packages are.
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_PACKAGE=ON \
	    -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" \
	    -DCMAKE_C_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" >/dev/null
	@rm -f $(PACKAGE_BUILD)/qelt_*.deb $(PACKAGE_BUILD)/qelt-headless_*.deb
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

package-test: package
	@tests/package/package_test $(PACKAGE_BUILD)

windows:
	@tools/install-deps windows
	@JOBS=$(JOBS) nice tools/cross-deps $(QELT_MINGW_PREFIX)
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja $(BUILD_CONFIG) -DQELT_WITH_QT=OFF -DQELT_BENCH=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DQELT_MINGW_PREFIX=$(QELT_MINGW_PREFIX) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test: windows
	@TEST_JOBS=$(TEST_JOBS) tests/windows/run $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-release $(WINDOWS_BUILD)
	rm -rf $(PACKAGE_BUILD)
