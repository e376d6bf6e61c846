# Top-level commands. Each installs what it needs, then builds with CMake and Ninja.
#   make run      build everything and boot the firmware on the virtual board,
#                 with its live page on http://127.0.0.1:8000/ (WEB_PORT=N for another)
#   make screenshot  the live page's picture in the README (docs/board-page.png)
#   make test     build everything and run every test layer
#   make bench    build and run the benchmarks
#   make firmware build the firmware only
#   make fuzz     run every fuzz target for FUZZ_SECONDS each (default 60)
#   make sanitize the virtual board and its tests under AddressSanitizer and
#                 UndefinedBehaviorSanitizer, with a short run of the application

BUILD   ?= build
TARGET  := $(BUILD)/target
HOST    := $(BUILD)/host
FUZZ    := $(BUILD)/fuzz
SANITIZE := $(BUILD)/sanitize
FUZZ_SECONDS ?= 60
WEB_PORT ?= 8000
JOBS    ?= $(shell nproc)
CMAKE_GEN := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: all firmware host test run bench clean screenshot deps-firmware deps-host deps-bench fuzz-build fuzz sanitize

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

# The fuzz tree: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz-build: deps-host
	@cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DVBOARD_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g" \
	  >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all

# Every test layer, then each fuzz target for a fixed number of inputs.
# Every test has its own TIMEOUT (a test checks that); --timeout is the
# fallback for one that slipped through.
test: host fuzz-build
	@ctest --test-dir $(HOST) --output-on-failure -j $(JOBS) --timeout 600
	@ctest --test-dir $(FUZZ) --output-on-failure -j $(JOBS) --timeout 600

fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

# The sanitizer tree: vboard and the host, board, front-end and GDB tests, run
# under ASan and UBSan, then the application until it answers a calculator line
# (about 3 s of board time, lidar frames corrupted, S2 pressed).
SANITIZE_TARGETS := vboard host_tests board_tests frontend_tests gdb_tests frontend_probes frontend_console_echo
sanitize: deps-host firmware
	@cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARGET_BUILD_DIR=$(CURDIR)/$(TARGET) \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS) --target $(SANITIZE_TARGETS)
	@ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -R '^(host|board|frontend|gdb)\.'
	@$(SANITIZE)/board/vboard run $(TARGET)/firmware/firmware.elf --console none --quiet --timeout-ms 6000 \
	  --lidar-sweep 300:2000:1000 --lidar-corrupt 0.1 --press S2@1000 --type 'help\r12 30 + =\r@3000' --type-pace 1 \
	  --expect "12 30 + =42" && echo "sanitize: the application ran and answered on its console"

run: host
	@WEB_PORT=$(WEB_PORT) bash tools/run.sh $(HOST) $(TARGET)

# The README's picture of the live page, taken in headless chromium.
screenshot: host
	@NODE_PATH=$(HOST)/web/node_modules node tools/screenshot.js $(HOST)/board/vboard \
	  $(TARGET)/firmware/firmware.elf docs/board-page.png
	@echo "screenshot: docs/board-page.png"

bench: deps-bench
	@$(MAKE) --no-print-directory host
	@cmake --build $(HOST) --target bench_all
	@bash tools/bench.sh $(HOST) $(TARGET)

clean:
	rm -rf $(BUILD)
