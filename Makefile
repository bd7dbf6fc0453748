# The two commands of the README, and helpers.
BUILD ?= build
STATION ?= $(BUILD)/station
JOBS ?= $(shell nproc)

.PHONY: run test build setup station format check-format bench demo clean

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)
	@cmake --build $(BUILD) -j $(JOBS)

# A ready station folder: the executable, its Reports folder and its database.
station: build
	@scripts/assemble-station $(BUILD) $(STATION)

run: station
	cd $(STATION) && ./brevan

test: build
	@scripts/check-format
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@scripts/run-benchmarks $(BUILD)

demo: station
	@scripts/demo $(BUILD) $(STATION)

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^build' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD).configure.log
