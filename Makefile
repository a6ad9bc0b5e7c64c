# Top-level driver of the CMake build.
#   make        build build/zirivez
#   make demo   build, translate the bundled example and show the object file
#   make check  build and run every test, normally, under ASan+UBSan and in
#               the POSIX-only build, and check the layout of every C++ file
#               (make format fixes it)
#   make test-portable  the POSIX-only build (build-portable/): POSIX.1-2008
#               and flock, no _GNU_SOURCE, no Linux-only call; its tests
#   make bench  build, time the translator against its peers, write bench/results.md
#   make fuzz   build the libFuzzer targets with clang and run each for
#               FUZZTIME seconds (FUZZJOBS processes each), all at once
#   make windows        cross-build build-win/zirivez.exe and vedump.exe (mingw-w64)
#   make web    the translator in a web page: build-web/index.html (emscripten)
#   make check-windows  the Windows build's tests under wine (part of make check)
#   make check-cross    cross-builds for s390x, aarch64 and i686, their tests
#               under qemu-user and their bytes against this build's (part of make check)
#   make dist   zirivez-1.0-linux-x86_64.tar.gz and zirivez-1.0-windows-x86_64.zip
#   make editors  write the editors' syntax files again from the keyword and
#               function tables (after a change to them)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

PREFIX ?= /usr/local
DESTDIR ?=
BUILD ?= build

.PHONY: all build demo check test test-asan test-portable format format-check clean install uninstall bench fuzz \
	windows check-windows check-cross dist editors web vsix

all: build

build/CMakeCache.txt:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: build/CMakeCache.txt
	$(CMAKE) --build build -j $(JOBS)

build-asan/CMakeCache.txt:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZIRIVEZ_SANITIZE=ON

build-portable/CMakeCache.txt:
	$(CMAKE) -S . -B build-portable -DCMAKE_BUILD_TYPE=Debug -DZIRIVEZ_PORTABLE_POSIX=ON

demo:
	@sh install-deps demo
	@$(MAKE) -s build/CMakeCache.txt > /dev/null
	@$(CMAKE) --build build -j $(JOBS) > build/demo-build.log 2>&1 || { cat build/demo-build.log; exit 1; }
	@sh examples/demo.sh build/zirivez

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan/CMakeCache.txt
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-portable: build-portable/CMakeCache.txt
	$(CMAKE) --build build-portable -j $(JOBS)
	cd build-portable && ctest --output-on-failure -j $(JOBS)

# make check's suites, in order, each timed (tests/suites.sh); a suite is a
# target of this file.
CHECK_SUITES = format-check test test-asan test-portable check-windows check-cross
check:
	@sh install-deps check
	@sh tests/suites.sh "$(MAKE)" $(CHECK_SUITES)

# The Windows programs, cross-built with Debian's mingw-w64 (posix threads).
WINDOWS_PROGRAMS = zirivez vedump $(if $(wildcard lsp/CMakeLists.txt),zirivez-ls)
build-win/CMakeCache.txt:
	$(CMAKE) -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release

windows: build-win/CMakeCache.txt
	$(CMAKE) --build build-win -j $(JOBS) --target $(WINDOWS_PROGRAMS)

check-windows: build windows
	$(CMAKE) --build build-win -j $(JOBS) --target windows-tests
	$(CMAKE) --build build -j $(JOBS) --target wine_robust_test
	sh tests/windows/check.sh build build-win

# The two packages: the programs, README, the manual pages (as text for
# Windows) and the examples.
DIST = zirivez-$(shell grep -o 'ZIRIVEZ VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
dist: build windows
	sh tools/dist.sh build build-win $(DIST)

# The Linux cross-builds (build-s390x/, build-aarch64/, build-i686/), each
# compared with build/: tests/cross/check.sh says what it runs.
CROSS_HOSTS = s390x aarch64 i686
check-cross: build
	JOBS=$(JOBS) sh tests/cross/check.sh build $(CROSS_HOSTS)

# The VS Code extension as a .vsix (install-deps check installs the packer).
vsix:
	sh tests/vscode/vsix.sh build/zirivez-vel-1.0.0.vsix

# Every C++ file of the tree in the layout of .clang-format (Debian's clang-format 14).
CLANG_FORMAT ?= clang-format-14
FORMATTED = $(shell find klib core TRAN tools tests fuzz lsp -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
format:
	$(CLANG_FORMAT) -i $(FORMATTED)
format-check:
	@$(CLANG_FORMAT) --dry-run -Werror $(FORMATTED) || { echo "unformatted files: run 'make format'"; exit 1; }

# bench/run installs what it lacks and builds the program itself.
bench:
	sh bench/run

FUZZTIME ?= 180
FUZZJOBS ?= 1
FUZZTARGETS = fuzz_core fuzz_prep fuzz_prog fuzz_vedump fuzz_lsp

build-fuzz/CMakeCache.txt:
	CXX=clang++ $(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRIVEZ_FUZZ=ON

fuzz:
	@sh install-deps fuzz
	$(MAKE) build-fuzz/CMakeCache.txt
	$(CMAKE) --build build-fuzz -j $(JOBS) --target $(FUZZTARGETS) mkdict
	FUZZJOBS=$(FUZZJOBS) sh fuzz/run.sh build-fuzz $(FUZZTIME) $(FUZZTARGETS)

# The syntax files are committed; `editors.generated_files_current` in ctest
# fails when they are not what mksyntax writes.
editors: build/CMakeCache.txt
	$(CMAKE) --build build -j $(JOBS) --target mksyntax
	build/tools/mksyntax vim > editors/vim/syntax/vel.vim
	build/tools/mksyntax textmate > editors/vscode/syntaxes/vel.tmLanguage.json

clean:
	rm -rf build build-asan build-fuzz build-win build-portable build-web $(CROSS_HOSTS:%=build-%)

# The translator and vedump for a web page, with Debian's emscripten, and the
# page beside them: build-web/index.html opens from the folder as it is. The
# optimiser of emscripten's linker needs Debian's node modules (acorn).
EMCMAKE ?= emcmake
WEB_NODE_PATH = $(if $(NODE_PATH),$(NODE_PATH):)/usr/share/nodejs
build-web/CMakeCache.txt:
	NODE_PATH=$(WEB_NODE_PATH) $(EMCMAKE) $(CMAKE) -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel

web: build-web/CMakeCache.txt
	NODE_PATH=$(WEB_NODE_PATH) $(CMAKE) --build build-web -j $(JOBS)

# Installs the programs and their manual pages under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly what the last install wrote (its manifest lists the paths
# without DESTDIR), and the directories that it left empty below $(DESTDIR)
# (below $(PREFIX) when there is no DESTDIR).
UNINSTALL_TOP = $(if $(DESTDIR),$(DESTDIR),$(PREFIX))
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from this build"; exit 0; }
	@top=$$(cd "$(UNINSTALL_TOP)" 2>/dev/null && pwd); \
	while read -r f || [ -n "$$f" ]; do f="$(DESTDIR)$$f"; rm -f "$$f"; d=$$(dirname "$$f"); \
	  while [ -n "$$top" ] && [ "$${d#$$top/}" != "$$d" ]; do echo "$$d"; d=$$(dirname "$$d"); done; \
	done < $(BUILD)/install_manifest.txt | sort -u | awk '{ print length, $$0 }' | sort -rn | \
	  cut -d' ' -f2- | while read -r d; do rmdir "$$d" 2>/dev/null || true; done
	rm -f $(BUILD)/install_manifest.txt
