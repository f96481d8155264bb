# Thin wrapper over CMake. No target here installs packages: ./run and
# ./test (and `make deps`, `make deps-checks`, `make deps-cluster`) do that
# with scripts/install-deps.sh. `make run` builds and starts the window;
# `make test` builds and runs the whole suite through CTest. `make install`
# installs into PREFIX (and DESTDIR); `make package` builds the Debian
# package build/varnix_<version>_<arch>.deb. WERROR=ON fails every build
# here on a compiler warning, as CI does.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
WERROR ?= OFF

.PHONY: all deps configure build run test clean install package

all: build

deps:
	./scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVARNIX_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Only the window's executable is needed to start it.
run: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target varnix
	$(BUILD_DIR)/bin/varnix

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)

# Installs the build as it is, made first only when there is none, and
# never configures again: `sudo make install` leaves the build folder to its
# owner.
install:
	@[ -x $(BUILD_DIR)/bin/varnix ] || $(MAKE) build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)

# Checked builds with clang, each in a folder of its own (see
# cmake/VarnixSanitizers.cmake), and the checks of the sources. They need
# the packages of `make deps-checks`. Any sanitizer report, fuzzer crash or
# finding fails the target.
#   make test-asan     the whole suite under AddressSanitizer, LeakSanitizer
#                      and UndefinedBehaviorSanitizer
#   make test-tsan     the engine and threading tests under ThreadSanitizer
#   make fuzz          the image-opening fuzzer for FUZZ_SECONDS seconds
#   make tidy          clang-tidy (.clang-tidy) over the sources of BUILD_DIR
#   make check-layers  the include rules of scripts/layers.txt
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
CHECKED_CMAKE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
                -DCMAKE_CXX_COMPILER=clang++ -DVARNIX_WERROR=$(WERROR)

.PHONY: deps-checks have-checks test-asan test-tsan fuzz tidy check-layers format format-check

deps-checks:
	./scripts/install-deps.sh --checks

have-checks:
	@./scripts/install-deps.sh --checks --missing

test-asan: have-checks
	cmake -S . -B $(ASAN_DIR) $(CHECKED_CMAKE) -DVARNIX_SANITIZE_ADDRESS=ON
	cmake --build $(ASAN_DIR) --parallel $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure --parallel $(JOBS)

test-tsan: have-checks
	cmake -S . -B $(TSAN_DIR) $(CHECKED_CMAKE) -DVARNIX_SANITIZE_THREAD=ON
	cmake --build $(TSAN_DIR) --parallel $(JOBS) --target varnix_tsan_tests
	cd $(TSAN_DIR) && ctest -L 'kernel|engine' --output-on-failure --parallel $(JOBS)

fuzz: have-checks
	cmake -S . -B $(FUZZ_DIR) $(CHECKED_CMAKE) -DVARNIX_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target varnix-fuzz-open
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

# clang-tidy reads the sources as BUILD_DIR compiles them, with the headers
# that moc and uic generate there.
tidy: have-checks configure
	cmake --build $(BUILD_DIR) --target autogen
	scripts/run-tidy.py $(BUILD_DIR) $(JOBS)

check-layers:
	scripts/check-layers.py

# The house style is .clang-format (clang-format 14 from Debian). `make
# format` rewrites the C++ sources in place; `make format-check` fails on any
# file that differs from it.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')

format: have-checks
	@clang-format -i $(FORMAT_FILES)

format-check: have-checks
	@clang-format --dry-run --Werror $(FORMAT_FILES)
	@echo "format-check: $(words $(FORMAT_FILES)) files formatted as .clang-format says"

# The README's cluster recipes (examples/) run for real: a Slurm of one node
# started in a temporary folder, and GNU parallel on this host. Needs root
# and the packages of `make deps-cluster`.
.PHONY: deps-cluster test-cluster

deps-cluster:
	./scripts/install-deps.sh --cluster

test-cluster: configure
	@./scripts/install-deps.sh --cluster --missing
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target varnix-segment
	tests/cluster/run-recipes.sh $(BUILD_DIR)
