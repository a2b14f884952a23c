# Entry points; each one sets up what it needs first (Debian packages, configure, build).
.PHONY: all demo test test-asan test-tsan fuzz-smoke bench format clean

all:
	scripts/setup.sh default

# Builds everything, starts the feed simulator with the bundled sample feed on port 30003 and
# Drevanto with a data folder whose basestation.ini holds the sample's home position.
demo:
	scripts/setup.sh default
	scripts/demo.sh

# The whole test suite (CI runs exactly this).
test:
	scripts/setup.sh default
	ctest --preset default -j2

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	scripts/setup.sh asan
	ctest --preset asan -j2

# The web server and flight table tests under ThreadSanitizer.
test-tsan:
	scripts/setup.sh tsan
	ctest --preset tsan -j2

# Each fuzz target for a short, fixed number of runs.
fuzz-smoke:
	scripts/setup.sh fuzz
	scripts/fuzz.sh smoke

bench:
	scripts/setup.sh default
	build/bin/drevanto-bench-ingest

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
