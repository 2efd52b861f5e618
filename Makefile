# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
PRESET ?= default

.PHONY: all deps configure build test run bench sanitize fuzz clean

all: build

deps:
	@bash scripts/setup-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

run: build
	@if [ -x build/$(PRESET)/src/app/Korvani ]; then build/$(PRESET)/src/app/Korvani; \
	else echo "The application shell is not built yet: only the libraries and their tests exist."; fi

bench: build
	@cmake --build --preset $(PRESET) --target bench_all -j $(JOBS)
	@for b in $$(find build/$(PRESET)/bench -type f -executable -name 'bench_*' | sort); do echo "== $$b"; $$b; done

# Every test (peer tests included) under AddressSanitizer+UBSan and ThreadSanitizer.
sanitize: deps
	@cmake --preset asan >/dev/null && cmake --build --preset asan -j $(JOBS) && ctest --preset asan -j $(JOBS)
	@cmake --preset tsan >/dev/null && cmake --build --preset tsan -j $(JOBS) && ctest --preset tsan -j $(JOBS)

fuzz: deps
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS)

clean:
	@rm -rf build
