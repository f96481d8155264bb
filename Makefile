# Thin wrapper over CMake. `make run` sets up, builds and starts the window;
# `make test` sets up, builds and runs the whole suite through CTest.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Only the window's executable is needed to start it.
run: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target varnix
	$(BUILD_DIR)/bin/varnix

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
