# Convenience front end over CMake. `make demo` and `make test` are all a
# newcomer needs; missing Debian packages are installed when run as root.

BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_TSAN  ?= build-tsan
# The fuzzers share the ASan/UBSan suites' clang tree: one instrumented
# build of the library serves both.
BUILD_FUZZ  ?= $(BUILD_ASAN)
FUZZ_SECONDS  ?= 30
FUZZ_PARALLEL ?= 2
BUILD_BENCH ?= build-bench
PREFIX      ?= /usr/local
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
# cmake --build runs a make of its own: keep it out of this make's jobserver.
SUBBUILD     = MAKEFLAGS= MAKELEVEL= cmake

BASE_PKGS  = cmake g++ make pkg-config libgmp-dev libssl-dev
PY_PKGS    = python3-dev pybind11-dev python3-pybind11 python3-pytest python3-venv python3-setuptools python3-wheel python3-distributed
TEST_PKGS  = $(BASE_PKGS) libgtest-dev nlohmann-json3-dev libsecp256k1-dev
# Debian's python3, which finds Debian's pybind11 and pytest.
PYTHON     ?= /usr/bin/python3
BENCH_PKGS = $(BASE_PKGS) $(PY_PKGS) libbenchmark-dev libssl-dev libflint-dev libntl-dev gnuplot-nox libsecp256k1-dev nodejs
# npm, unless the nodejs package brings its own.
BENCH_NPM_PKGS = $(if $(shell command -v npm 2>/dev/null),,npm)
DOCS_PKGS  = doxygen python3-sphinx
FUZZ_PKGS  = $(BASE_PKGS) clang libclang-rt-14-dev nlohmann-json3-dev
CT_PKGS    = $(TEST_PKGS) valgrind
PC_PKGS    = pkg-config

.PHONY: all demo test python test-sanitize test-ct test-thread fuzz bench install docs docs-pages deps-base deps-test deps-bench deps-docs deps-fuzz deps-ct clean

all: test

# Installs the listed Debian packages that are missing, or says how.
define need
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null) || exit 1; \
	  else \
	    echo "missing packages; run as root:"; echo "  apt-get update && apt-get install$$missing"; exit 1; \
	  fi; \
	fi
endef

# The same for packages a build can do without: as root they are installed,
# otherwise named and skipped.
define want
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null) || exit 1; \
	  else \
	    echo "without the Python module and its tests; to have them, run as root:"; \
	    echo "  apt-get update && apt-get install$$missing"; \
	  fi; \
	fi
endef

deps-base:  ; $(call need,$(BASE_PKGS))
deps-test:  ; $(call need,$(TEST_PKGS))
	$(call want,$(PY_PKGS))
deps-bench: ; $(call need,$(BENCH_PKGS))
deps-docs:  ; $(call need,$(DOCS_PKGS))
deps-fuzz:  ; $(call need,$(FUZZ_PKGS))
deps-ct:    ; $(call need,$(CT_PKGS))

$(BUILD)/CMakeCache.txt: | deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEK_PYTHON=ON -DPython3_EXECUTABLE=$(PYTHON)

demo: deps-test $(BUILD)/CMakeCache.txt
	$(SUBBUILD) --build $(BUILD) --target demo19 -j $(JOBS)
	./$(BUILD)/19

# ctest's listing compacted to progress, each failure in full and the
# summary; `cd build && ctest --output-on-failure` lists every test.
CTEST_PROGRESS = awk -f $(CURDIR)/cmake/ctest-progress.awk

test: deps-test $(BUILD)/CMakeCache.txt
	$(SUBBUILD) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && (ctest --output-on-failure -j $(JOBS); echo "ctest-exit $$?") | $(CTEST_PROGRESS)

# The Python module in $(BUILD)/python: PYTHONPATH=$(BUILD)/python python3 -c "import vek"
python: deps-test $(BUILD)/CMakeCache.txt
	$(SUBBUILD) --build $(BUILD) --target vek_python -j $(JOBS)
	@echo "built $(BUILD)/python: PYTHONPATH=$(BUILD)/python $(PYTHON) -c 'import vek'"

# The suites (built by default) and the fuzzers (target fuzzers) in one clang
# tree under ASan and UBSan, its library also instrumented for libFuzzer;
# Debug for its asserts, at -O2, which compiles no slower than -O0 under the
# sanitizers and runs the suites several times faster, the fuzzers as fast
# as a release build.
SANITIZE_CONFIG = -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" \
  -DVEK_SANITIZE=ON -DVEK_BUILD_FUZZ=ON

test-sanitize: deps-test deps-fuzz
	cmake -S . -B $(BUILD_ASAN) $(SANITIZE_CONFIG)
	$(SUBBUILD) --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && (ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS); echo "ctest-exit $$?") | $(CTEST_PROGRESS)

# element_pow_secret under valgrind's memcheck with the exponent marked
# undefined: any branch or address that depends on it is an error. Twice:
# on the portable kernels, then on the mulx/adcx/adox ones.
test-ct: deps-ct $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) >/dev/null
	$(SUBBUILD) --build $(BUILD) --target ct_secret -j $(JOBS)
	valgrind -q --error-exitcode=1 --track-origins=yes ./$(BUILD)/tests/ct_secret
	@echo "again with the mulx/adcx/adox kernels, which valgrind runs but hides from cpuid:"
	VEK_VALGRIND_ADX=1 valgrind -q --error-exitcode=1 --track-origins=yes ./$(BUILD)/tests/ct_secret

# The threaded suite under ThreadSanitizer: any report fails.
test-thread: deps-test
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_SANITIZE_THREAD=ON
	$(SUBBUILD) --build $(BUILD_TSAN) --target test_threads -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 ./$(BUILD_TSAN)/tests/test_threads

# Every harness in fuzz/ for FUZZ_SECONDS, FUZZ_PARALLEL at a time, under
# ASan and UBSan; a crash or a failed property fails.
fuzz: deps-test deps-fuzz
	cmake -S . -B $(BUILD_FUZZ) $(SANITIZE_CONFIG)
	$(SUBBUILD) --build $(BUILD_FUZZ) --target fuzzers -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  bash fuzz/run $(BUILD_FUZZ)/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

bench: deps-bench
	$(call need,$(BENCH_NPM_PKGS))
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=ON \
	  -DVEK_PYTHON=ON -DPython3_EXECUTABLE=$(PYTHON)
	$(SUBBUILD) --build $(BUILD_BENCH) -j $(JOBS)
	# bench_peers' npm peers, into the output folder (bench/CMakeLists.txt's VEK_BENCH_OUT).
	mkdir -p bench-out/peers && cp bench/peers/package.json bench-out/peers/
	cd bench-out/peers && npm install --no-audit --no-fund --loglevel=error >npm-install.log 2>&1 || \
	  echo "the npm peers did not install (bench-out/peers/npm-install.log): bench_peers runs without them"
	$(SUBBUILD) --build $(BUILD_BENCH) --target run-bench

# Silent on success: each step's output goes to $(BUILD)/install.log, shown
# when a step fails; what is left out (the Python module, the reference
# pages) is said.
INSTALL_LOG = $(BUILD)/install.log
quietly = ( $(1) ) >>$(INSTALL_LOG) 2>&1 || { tail -n 40 $(INSTALL_LOG); echo "make install failed; the whole log: $(INSTALL_LOG)"; exit 1; }

install: deps-test
	@mkdir -p $(BUILD) && : >$(INSTALL_LOG)
	@$(call quietly,cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEK_PYTHON=ON -DPython3_EXECUTABLE=$(PYTHON) -DCMAKE_INSTALL_PREFIX=$(PREFIX))
	@$(call quietly,$(SUBBUILD) --build $(BUILD) --target vek vek_shared -j $(JOBS))
	@if [ -d $(BUILD)/python/CMakeFiles/vek_python.dir ]; then \
	  $(call quietly,$(SUBBUILD) --build $(BUILD) --target vek_python -j $(JOBS)); \
	else echo "the Python module is not installed: it needs python3-dev and pybind11-dev"; fi
	@if command -v doxygen >/dev/null; then \
	  $(call quietly,$(MAKE) --no-print-directory docs-pages); \
	else echo "the reference pages are not installed: doxygen is missing (apt-get install doxygen)"; fi
	@$(call quietly,cmake --install $(BUILD) --prefix $(PREFIX))

# The reference pages: the headers' in $(BUILD)/docs/html (Doxygen), the
# Python module's in $(BUILD)/docs/python (Sphinx's autodoc on the built
# module). A warning of either fails the build.
docs: deps-docs $(BUILD)/CMakeCache.txt
	@$(MAKE) --no-print-directory docs-pages
	@echo "reference pages: $(BUILD)/docs/html/index.html and $(BUILD)/docs/python/index.html"

docs-pages:
	mkdir -p $(BUILD)/docs
	VEK_DOCS_DIR=$(BUILD)/docs doxygen Doxyfile
	@if [ ! -d $(BUILD)/python/CMakeFiles/vek_python.dir ]; then \
	  echo "the Python reference is left out: the module is not built (python3-dev, pybind11-dev)"; \
	elif ! $(PYTHON) -c "import sphinx" 2>/dev/null; then \
	  echo "the Python reference is left out: python3-sphinx is missing"; \
	else \
	  $(SUBBUILD) --build $(BUILD) --target vek_python -j $(JOBS) >/dev/null && \
	  PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) -m sphinx -W --keep-going -q -E -b html \
	    -d $(BUILD)/docs/python-doctrees python/reference $(BUILD)/docs/python; \
	fi

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_BENCH)
