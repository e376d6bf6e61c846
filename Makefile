# Top-level commands. Each installs what it needs, then builds with CMake and Ninja.
#   make run      build everything and boot the firmware on the virtual board
#   make test     build everything and run every test layer
#   make bench    build and run the benchmarks
#   make firmware build the firmware only

BUILD   ?= build
TARGET  := $(BUILD)/target
HOST    := $(BUILD)/host
JOBS    ?= $(shell nproc)
CMAKE_GEN := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: all firmware host test run bench clean deps-firmware deps-host deps-bench

all: host

# The target tree needs only the cross compiler; the host tree configures the
# virtual board with every test layer, so anything that builds it (run, test,
# bench) needs the test packages too.
deps-firmware:
	@bash tools/bootstrap.sh build
deps-host:
	@bash tools/bootstrap.sh build test
deps-bench:
	@bash tools/bootstrap.sh build test bench

# The target tree: firmware and the test programs that run on the virtual board.
firmware: deps-firmware
	@cmake -S . -B $(TARGET) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-none-eabi.cmake >/dev/null
	@cmake --build $(TARGET) -j $(JOBS)

# The host tree: virtual board, host and board tests, benchmarks.
host: deps-host firmware
	@cmake -S . -B $(HOST) $(CMAKE_GEN) -DTARGET_BUILD_DIR=$(CURDIR)/$(TARGET) >/dev/null
	@cmake --build $(HOST) -j $(JOBS)

# Every test has its own TIMEOUT (a test checks that); --timeout is the
# fallback for one that slipped through.
test: host
	@ctest --test-dir $(HOST) --output-on-failure -j $(JOBS) --timeout 600

run: host
	@bash tools/run.sh $(HOST) $(TARGET)

bench: deps-bench
	@$(MAKE) --no-print-directory host
	@cmake --build $(HOST) --target bench_all
	@bash tools/bench.sh $(HOST) $(TARGET)

clean:
	rm -rf $(BUILD)
