# The two commands of the README, and helpers.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
STATION ?= $(BUILD)/station
JOBS ?= $(shell nproc)

.PHONY: run test check package build build-asan configure program setup station format check-format check-includes bench demo fuzz clean

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)

# Everything: the program, its tools, the tests and the benchmarks.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone (what make run starts), without the tests and benchmarks.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target brevan

# A ready station folder: the executable, its Reports folder and its database.
station: program
	@scripts/assemble-station $(BUILD) $(STATION)

run: station
	cd $(STATION) && ./brevan

# The second build: AddressSanitizer and UndefinedBehaviorSanitizer, with the fuzz targets.
build-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DBREVAN_SANITIZE=ON -DBREVAN_FUZZ=ON > $(ASAN_BUILD).configure.log 2>&1 || (cat $(ASAN_BUILD).configure.log; exit 1)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build build-asan
	@scripts/check-format
	@scripts/check-includes
	@scripts/run-tests $(BUILD) $(ASAN_BUILD)

# The quick loop while working: the plain build, and the tests without a
# server or a slow run (labels unit and gui).
check: build
	@scripts/check-includes
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -L '^(unit|gui)$$' -j $(JOBS) --output-on-failure --timeout 300

# The Debian package of the plain build (build/brevan_<version>_<arch>.deb).
package: build
	@cd $(BUILD) && cpack -G DEB > cpack.log 2>&1 || (cat cpack.log; exit 1)
	@ls $(BUILD)/brevan_*.deb

fuzz: build-asan
	@scripts/run-fuzzers $(ASAN_BUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/run-benchmarks $(BUILD)

demo: station
	@cmake --build $(BUILD) -j $(JOBS) --target indicator-sim
	@scripts/demo $(BUILD) $(STATION)

check-includes:
	@scripts/check-includes

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^build' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD).configure.log $(ASAN_BUILD) $(ASAN_BUILD).configure.log
