# SPDX-License-Identifier: GPL-3.0-or-later
# Entry points; each one sets up what it needs first (Debian packages, configure, build).
.PHONY: all demo test test-cross-arm64 test-cross-armhf compare-cross-armhf test-asan test-tsan fuzz-smoke bench package format format-check clean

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

# The suite built for arm64 / armhf and run under qemu-user (the window, browser, desktop fault
# and packaging suites stay on the build machine).
test-cross-arm64:
	scripts/setup.sh cross-arm64
	ctest --preset cross-arm64 -j2

test-cross-armhf:
	scripts/setup.sh cross-armhf
	ctest --preset cross-armhf -j2

# Only the comparison of armhf's replay results with the ones made on amd64.
compare-cross-armhf:
	scripts/setup.sh cross-armhf drevanto-replay replay_tests
	ctest --preset cross-armhf -R ReplaySameResultOnEveryArchitecture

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

# The benchmarks, measured in a plain Release build (-O3, no -march=native).
bench:
	scripts/setup.sh release
	build-release/bin/drevanto-bench-ingest
	bench/sbs1/run.sh build-release

# The Debian packages drevantod_<version>_<arch>.deb (service, no graphical libraries) and
# drevanto_<version>_<arch>.deb (window program), built with CPack (every setting is in
# packaging/) into the build folder and checked with lintian and hardening-check.
# ARCH=arm64 or ARCH=armhf cross-builds them into build-cross-<arch>/.
package:
	scripts/package.sh $(ARCH)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	scripts/check-spdx.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-release build-cross-arm64 build-cross-armhf
