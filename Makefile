# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
PRESET ?= default

.PHONY: all deps configure build test run package bench sanitize fuzz fuzz-build clean

all: build

deps:
	@bash scripts/setup-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# The unit, peer and gui tests, then every fuzz target over its seed corpus for a short run.
test: build fuzz-build
	@ctest --preset $(PRESET) -j $(JOBS)
	@ctest --preset fuzz -j $(JOBS)

# The client alone (no test or benchmark program), then the client with the loopback meeting
# service, or with CONFIG (a config.xml of a real service) and no local service; OFFER=DIR has
# the service offer the newest package of DIR as an update; SECOND=1 starts a second client
# (another home, for the other account) beside a `make run` that runs.
run: configure
	@/usr/bin/python3 scripts/run_client.py --build build/$(PRESET) --busy $(if $(SECOND),--second)
	@cmake --build --preset $(PRESET) --target client -j $(JOBS)
	@/usr/bin/python3 scripts/run_client.py --build build/$(PRESET) $(if $(CONFIG),--config "$(CONFIG)") \
	  $(if $(OFFER),--offer-update "$(OFFER)") $(if $(SECOND),--second)

# The Debian package build/$(PRESET)/package/korvani_<version>_<arch>.deb: the two programs and
# what they load, nothing else built (packaging/build_deb.py).
package: configure
	@cmake --build --preset $(PRESET) --target client -j $(JOBS)
	@/usr/bin/python3 packaging/build_deb.py --build build/$(PRESET)

bench: build
	@cmake --build --preset $(PRESET) --target bench_all -j $(JOBS)
	@for b in $$(find build/$(PRESET)/bench -type f -executable -name 'bench_*' | sort); do echo "== $$b"; $$b; done

# Every test (peer tests included) under AddressSanitizer+UBSan and ThreadSanitizer. Both
# presets run whatever the first gives; the end says which failed. The tsan preset writes the
# reports to build/tsan/tsan-report.* and scripts/tsan_reports.py fails the run on those whose
# top frames are the project's (Debian's libraries are not instrumented and report their own).
sanitize: deps
	@failed=""; \
	for p in asan tsan; do \
	  echo "== sanitize: $$p"; \
	  rm -f build/$$p/tsan-report.*; ok=1; \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) && ctest --preset $$p -j $(JOBS) || ok=0; \
	  if [ $$p = tsan ]; then /usr/bin/python3 scripts/tsan_reports.py build/tsan || ok=0; fi; \
	  [ $$ok = 1 ] || failed="$$failed $$p"; \
	done; \
	if [ -n "$$failed" ]; then echo "make sanitize: failed:$$failed"; exit 1; fi; \
	echo "make sanitize: asan and tsan passed"

# The fuzz targets (clang, ASan+UBSan) and only what they link.
fuzz-build: deps
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS)

# Long runs: FUZZ_SECONDS per target, FUZZ_JOBS targets at a time; each keeps its growing
# corpus and any crash input under build/fuzz/fuzz-work/<target>/. The committed seed corpora
# are checked first against what their make_corpus.py scripts write.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 2
fuzz: fuzz-build
	@/usr/bin/python3 fuzz/check_corpus.py
	@KV_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset fuzz -j $(FUZZ_JOBS)

clean:
	@rm -rf build
