# Two entry points for people: `make run` plays the game, `make test` runs every test.
# Both install what is missing, configure and build first, and are safe to repeat.
BUILD     ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
GAMEDIR   ?= gamedir
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

PREFIX    ?= /usr/local
WEB_BUILD ?= build-web
WEB_PORT  ?= 8000

.PHONY: all deps build run test test-asan test-fuzz bench clean install uninstall deb check-package web-deps web web-serve test-web

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@scripts/prepare-gamedir.sh $(BUILD) $(GAMEDIR)
	cd $(GAMEDIR) && "$(CURDIR)/$(BUILD)/tools/tessel/tessel"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-fuzz

# Unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_BENCH=OFF -DTESSEL_MEDIA=OFF
	cmake --build $(ASAN_BUILD)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2 -L unit

# A short run of every libFuzzer target (clang); long runs are described in HACKING.md.
test-fuzz: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSEL_FUZZ=ON -DTESSEL_BENCH=OFF -DTESSEL_MEDIA=OFF -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz_archive_mount fuzz_archive_expand fuzz_sound_wav fuzz_replay_read
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -L fuzz

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

# Installs under $(PREFIX) (and $(DESTDIR), for staging); uninstall removes
# what the last install wrote.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# The Debian packages build/tessel_<version>_<arch>.deb (the game) and
# build/tessel-tools_<version>_<arch>.deb (kva), and their check in a fresh
# Debian root (slow: see HACKING.md).
deb: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/tessel_*.deb $(BUILD)/tessel-tools_*.deb

check-package: deb
	@scripts/check-package.sh $(BUILD)

# The browser build's third-party libraries, built with emscripten into a cache
# outside the tree (see HACKING.md); quick once the cache is complete.
web-deps:
	@scripts/web/build-deps.sh

# The game in a browser page (docs/web.md): $(WEB_BUILD)/ holds the page, served
# as static files; `make web-serve` serves it on 127.0.0.1 only.
web:
	@scripts/web/build-web.sh $(BUILD) $(WEB_BUILD)

web-serve: web
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

# The browser build's tests (docs/web.md): the runner under node against the
# native one, then the page in Debian's headless chromium; screenshots and
# figures go to $(WEB_BUILD)/test/.
test-web: web
	@scripts/web/test-web.sh $(BUILD) $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
