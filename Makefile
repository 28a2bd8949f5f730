# make run   installs what is missing, builds and starts the program
# make test  installs what is missing, builds and runs every test (the core twice:
#            plain and under AddressSanitizer + UndefinedBehaviorSanitizer)
# make package       the Debian package, build-package/qelt_<version>_<arch>.deb
# make package-test  checks it, installs it (as root), starts it, removes it
BUILD      := build
ASAN_BUILD := build-asan
PACKAGE_BUILD := build-package
JOBS       := $(shell nproc)
# The seller's data lives outside the build tree, so rebuilding or cleaning never touches it.
QELT_DATA_FOLDER ?= $(HOME)/.local/share/qelt
export QELT_DATA_FOLDER

.PHONY: all deps build asan run test demo bench fuzz clean
.PHONY: package package-test

all: build

deps:
	@tools/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DQELT_WITH_QT=OFF -DQELT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@mkdir -p "$(QELT_DATA_FOLDER)"
	@echo "Data folder: $(QELT_DATA_FOLDER)"
	$(BUILD)/shell/qelt

# The fuzzers' short run comes before the last CTest run, so that run's summary closes.
test: build asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) --timeout 300
	@fuzz/run short
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The whole road without an Alipay account: a local record page and mail server.
demo: build
	@tools/sandbox/demo $(BUILD)/shell/qelt

# Speed and memory figures, each beside its peer.
bench: build
	@bench/run $(BUILD)

# The parsers of outside bytes under libFuzzer, FUZZ_SECONDS each (default 300).
fuzz: deps
	@fuzz/run long $(FUZZ_SECONDS)

# The installed program, built apart: its data goes to the user's data folder, and the package
# holds what a desktop needs (menu entry, icons, AppStream metadata). Compiled with Debian's
# hardening flags, as Debian's own packages are.
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_PACKAGE=ON \
	    -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" \
	    -DCMAKE_C_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" >/dev/null
	@rm -f $(PACKAGE_BUILD)/qelt_*.deb
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package

package-test: package
	@tests/package/package_test $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
	rm -rf $(PACKAGE_BUILD)
