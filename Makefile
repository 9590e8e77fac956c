# Velmor's front door. `make demo` and `make test` do all set-up on a fresh Debian 12 machine.

BUILD_DIR ?= out/build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ARTEFACTS = $(BUILD_DIR)/Velmor_artefacts/$(BUILD_TYPE)

.PHONY: test-hosts test-tsan-stress package package-deps test-package fuzz-build fuzz-run fuzz-check windows test-windows arm64 test-arm64 all install-deps configure build demo install-user test test-asan test-tsan soak bench bench-editor bench-worst-case bench-lv2 bench-memory artwork screenshot clean

all: build

install-deps:
	@bash scripts/install-deps.sh

configure: install-deps
	@mkdir -p $(dir $(BUILD_DIR)) && cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 \
		|| { mkdir -p $(dir $(BUILD_DIR)); cat $(BUILD_DIR).configure.log; exit 1; }

# The plug-ins, the Standalone app and the renderer: what a user runs, and all that `make demo` needs.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@$(BUILD_DIR)/tools/render/velmor-demo out/demo
	@echo
	@echo "Velmor is built:"
	@echo "  VST3        $(ARTEFACTS)/VST3/Velmor.vst3"
	@echo "  LV2         $(ARTEFACTS)/LV2/Velmor.lv2"
	@echo "  Standalone  $(ARTEFACTS)/Standalone/Velmor"
	@echo "  renderer    $(BUILD_DIR)/tools/render/velmor-render"
	@echo
	@echo "Install the plug-ins for this user with 'make install-user' (copies them to ~/.vst3 and ~/.lv2)."

install-user: build
	@mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	@rm -rf $(HOME)/.vst3/Velmor.vst3 $(HOME)/.lv2/Velmor.lv2
	@cp -r $(ARTEFACTS)/VST3/Velmor.vst3 $(HOME)/.vst3/
	@cp -r $(ARTEFACTS)/LV2/Velmor.lv2 $(HOME)/.lv2/
	@echo "Installed $(HOME)/.vst3/Velmor.vst3 and $(HOME)/.lv2/Velmor.lv2"

# The fuzzers' repeatable check comes first, so that ctest's summary is the last word.
SKIP_FUZZ ?=
test: build
	@cmake --build $(BUILD_DIR) --target velmor-tests -j $(JOBS)
	@if [ -z "$(SKIP_FUZZ)" ]; then $(MAKE) --no-print-directory fuzz-check; fi
	@cd $(BUILD_DIR) && ctest --output-on-failure

# UBSan stops at its first report, except for the framework's own listed in the suppressions file.
UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1:suppressions=$(abspath tests/sanitizers/ubsan.supp)

# The whole suite again with the sanitizers compiled in (the LV2 format is left out there: its tests
# load the plug-in into outside programs, lv2file and lv2_validate's checker among them, which an
# instrumented library cannot run in).
SANITIZER_FLAGS = -DVELMOR_BUILD_LV2=OFF -DVELMOR_BUILD_BENCHMARKS=OFF

test-asan:
	@$(MAKE) --no-print-directory test SKIP_FUZZ=1 BUILD_DIR=out/asan BUILD_TYPE=RelWithDebInfo \
		CMAKE_FLAGS="$(SANITIZER_FLAGS) -DVELMOR_SANITIZE=address,undefined" \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=$(UBSAN_OPTIONS)

TSAN_OPTIONS = halt_on_error=1:second_deadlock_stack=1

test-tsan:
	@$(MAKE) --no-print-directory test SKIP_FUZZ=1 BUILD_DIR=out/tsan BUILD_TYPE=RelWithDebInfo \
		CMAKE_FLAGS="$(SANITIZER_FLAGS) -DVELMOR_SANITIZE=thread" TSAN_OPTIONS=$(TSAN_OPTIONS)

# The part of the sanitizer suites CI runs every time, so that they cannot rot unseen: under
# ThreadSanitizer, the threaded stress test (audio, automation, saves, restores and meters at once)
# and the VST3 and VST 2 plug-ins' guarded sessions (realtime-plugins, on a private X server as
# ctest runs it; the tree builds no LV2). The fuzzers' fixed-seed passes, under AddressSanitizer and
# UBSan, run in make test.
test-tsan-stress:
	@$(MAKE) --no-print-directory configure BUILD_DIR=out/tsan BUILD_TYPE=RelWithDebInfo \
		CMAKE_FLAGS="$(SANITIZER_FLAGS) -DVELMOR_SANITIZE=thread"
	@cmake --build out/tsan --target velmor_processor_tests velmor_vst3_tests -j $(JOBS)
	@TSAN_OPTIONS=$(TSAN_OPTIONS) out/tsan/tests/velmor_processor_tests --gtest_filter='ThreadedStress.*' --gtest_brief=1
	@cd out/tsan && TSAN_OPTIONS=$(TSAN_OPTIONS) ctest --output-on-failure -R '^realtime-plugins$$'

# The fuzzers (libFuzzer, clang, AddressSanitizer + UBSan): the saved state, the engine under a
# hostile host, and the text hosts and users type. `make fuzz` explores with each for FUZZ_SECONDS
# from a fresh random seed, on a copy of its committed corpus (tests/fuzz/<name>); anything it finds
# is written to $(FUZZ_DIR) and belongs in the corpus once fixed. `make fuzz-check` is the
# repeatable part make test runs: every corpus file, then FUZZ_CHECK_RUNS_<name> mutations from a fixed
# seed, so a red run means a change broke something rather than that the dice fell differently.
FUZZERS = state engine text
FUZZ_SECONDS ?= 300
# Mutations per fuzzer in the repeatable pass. An engine input runs its script three times, once a
# sample at a time, and may hold a silence of up to 25 s: its pass takes about two minutes here,
# the others some seconds.
FUZZ_CHECK_RUNS_state ?= 10000
FUZZ_CHECK_RUNS_engine ?= 100
FUZZ_CHECK_RUNS_text ?= 100000
FUZZ_DIR = out/fuzz
# Seconds one input may take. An engine input may hold 25 s of silence at up to 192 kHz through
# three processors under the sanitizers: some 20 s on an idle machine, over a minute when every
# core is busy, as in the long runs.
FUZZ_TIMEOUT_state = 60
FUZZ_TIMEOUT_engine = 300
FUZZ_TIMEOUT_text = 60
FUZZ_RUN = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=$(UBSAN_OPTIONS) \
	$(FUZZ_DIR)/tests/velmor_$(1)_fuzzer -print_final_stats=1 -timeout=$(FUZZ_TIMEOUT_$(1)) -artifact_prefix=$(FUZZ_DIR)/$(1)-
fuzz-build: install-deps
	@mkdir -p $(FUZZ_DIR) && CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVELMOR_FUZZ=ON -DVELMOR_BUILD_LV2=OFF -DVELMOR_BUILD_BENCHMARKS=OFF > $(FUZZ_DIR)/configure.log 2>&1 \
		|| { cat $(FUZZ_DIR)/configure.log; exit 1; }
	@cmake --build $(FUZZ_DIR) --target velmor-fuzzers -j $(JOBS)
	@for f in $(FUZZERS); do rm -rf $(FUZZ_DIR)/corpus-$$f && cp -r tests/fuzz/$$f $(FUZZ_DIR)/corpus-$$f; done

# FUZZ_JOBS=N explores with N worker processes at once (libFuzzer's fork mode), for the long runs
# that use every core: `make fuzz FUZZ_JOBS=$(nproc) FUZZ_SECONDS=3600`. `make fuzz-run` is the
# exploration alone, on a tree fuzz-build has made, so that several fuzzers can run side by side:
# `make fuzz-build`, then `make fuzz-run FUZZERS=engine FUZZ_JOBS=8 & make fuzz-run FUZZERS=state ...`.
FUZZ_JOBS ?=
FUZZ_FORK = $(if $(FUZZ_JOBS),-fork=$(FUZZ_JOBS))
fuzz: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run

fuzz-run:
	@$(foreach f,$(FUZZERS),echo "== $(f) fuzzer" && $(call FUZZ_RUN,$(f)) $(FUZZ_FORK) -max_total_time=$(FUZZ_SECONDS) $(FUZZ_DIR)/corpus-$(f) &&) true

# Each pass's log is kept in $(FUZZ_DIR); its last lines (executions, coverage) are shown, or all of
# it when the pass fails.
FUZZ_PASS = $(call FUZZ_RUN,$(1)) $(2) $(FUZZ_DIR)/corpus-$(1) > $(FUZZ_DIR)/$(1)-check.log 2>&1 \
	&& grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done|INFO: seed)' $(FUZZ_DIR)/$(1)-check.log | tr '\n' ' ' && echo \
	|| { cat $(FUZZ_DIR)/$(1)-check.log; exit 1; }
fuzz-check: fuzz-build
	@$(foreach f,$(FUZZERS),printf '%s fuzzer, corpus: ' $(f) && $(call FUZZ_PASS,$(f),-runs=0) && \
		printf '%s fuzzer, seed 1: ' $(f) && $(call FUZZ_PASS,$(f),-seed=1 -runs=$(FUZZ_CHECK_RUNS_$(f))) &&) true

# Windows x64: the VST3 and VST 2-compatible libraries, the Standalone app and the renderer,
# cross-built with mingw-w64; the plug-ins are tested under wine64 by a Windows build of a JUCE host.
# The VST3 factory presets come from the Linux build in BUILD_DIR, whose plug-in writes them as it
# is built (a Windows program cannot run here, and the state is the same on both systems): the
# Windows packages ship them and the Windows host loads them, so both targets build that tree first.
WINDOWS_DIR = out/windows
WINDOWS_DEPS_DIR = out/windows-deps
WINDOWS_ARTEFACTS = $(WINDOWS_DIR)/Velmor_artefacts/Release
windows:
	@scripts/install-deps.sh windows
	@JOBS=$(JOBS) scripts/build-windows-deps.sh $(WINDOWS_DEPS_DIR)
	@mkdir -p $(WINDOWS_DIR) && cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
		-DVELMOR_WINDOWS_DEPS_PREFIX=$(abspath $(WINDOWS_DEPS_DIR))/prefix \
		-DVELMOR_LINUX_ARTEFACTS=$(abspath $(ARTEFACTS)) > $(WINDOWS_DIR)/configure.log 2>&1 \
		|| { cat $(WINDOWS_DIR)/configure.log; exit 1; }
	@cmake --build $(WINDOWS_DIR) --target Velmor_VST3 Velmor_VST Velmor_Standalone velmor-render -j $(JOBS)
	@echo "  VST3 (Windows x64)        $(WINDOWS_ARTEFACTS)/VST3/Velmor.vst3"
	@echo "  VST 2 (Windows x64)       $(WINDOWS_ARTEFACTS)/VST/Velmor.dll"
	@echo "  Standalone (Windows x64)  $(WINDOWS_ARTEFACTS)/Standalone/Velmor.exe"
	@echo "  renderer (Windows x64)    $(WINDOWS_DIR)/tools/render/velmor-render.exe"

test-windows: build windows
	@cmake --build $(WINDOWS_DIR) --target velmor-windows-host -j $(JOBS)
	@scripts/test-windows.sh $(WINDOWS_DIR)

# Linux arm64 (aarch64, from the Raspberry Pi 3 up): the LV2 and VST3 bundles, the version-2 library,
# the Standalone app and the renderer, cross-built with Debian's aarch64 compilers against the arm64
# builds of the libraries; the tests run under qemu-user, and the renderer's output is compared with
# the x86-64 renderer's, built in ARM64_REF_DIR.
ARM64_DIR = out/arm64
ARM64_REF_DIR = out/arm64-ref
ARM64_ARTEFACTS = $(ARM64_DIR)/Velmor_artefacts/Release
arm64:
	@scripts/install-deps.sh arm64
	@mkdir -p $(ARM64_DIR) && cmake -S . -B $(ARM64_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
		-DVELMOR_BUILD_BENCHMARKS=OFF > $(ARM64_DIR)/configure.log 2>&1 \
		|| { cat $(ARM64_DIR)/configure.log; exit 1; }
	@cmake --build $(ARM64_DIR) --target Velmor_LV2 Velmor_VST3 Velmor_VST Velmor_Standalone velmor-render -j $(JOBS)
	@echo "  LV2 (Linux arm64)         $(ARM64_ARTEFACTS)/LV2/Velmor.lv2"
	@echo "  VST3 (Linux arm64)        $(ARM64_ARTEFACTS)/VST3/Velmor.vst3"
	@echo "  VST 2 (Linux arm64)       $(ARM64_ARTEFACTS)/VST/Velmor.so"
	@echo "  Standalone (Linux arm64)  $(ARM64_ARTEFACTS)/Standalone/Velmor"
	@echo "  renderer (Linux arm64)    $(ARM64_DIR)/tools/render/velmor-render"

# Under qemu (ctest's emulator, set by the toolchain file): the DSP, processor and renderer suites,
# lilv loading the arm64 LV2 bundle (ports, presets, state), lv2_validate on its Turtle files, the
# LV2 session under the audio-thread guard, and the editor tests that need no display; then the
# framework's VST3 and version-2 hosting on the arm64 plug-ins, without the factory test, which
# opens the library in the x86-64 folder of the VST3 bundle by name. Left out: the tests that need
# an X server (the editor on screen, the LV2 UI, the VST3 and version-2 sessions with their editors)
# or one of the build machine's hosts (lv2file, GStreamer, JACK), which cannot load an arm64
# library. Last, the same cases rendered by the arm64 renderer (under qemu) and the x86-64 one, and
# their largest difference per flavour.
ARM64_TESTS = dsp|processor|render|lv2-host|lv2-validate|realtime-lv2|editor
ARM64_QEMU = qemu-aarch64-static -L /
test-arm64: arm64
	@cmake --build $(ARM64_DIR) --target velmor_dsp_tests velmor_processor_tests velmor_render_tests \
		velmor_lv2_tests velmor_realtime_lv2_tests velmor_editor_tests velmor_vst3_tests -j $(JOBS)
	@cd $(ARM64_DIR) && ctest --output-on-failure -R '^($(ARM64_TESTS))$$'
	@$(ARM64_QEMU) $(ARM64_DIR)/tests/velmor_vst3_tests --gtest_brief=1 \
		--gtest_filter='-*AudioThread.*:Vst3Factory.*' > $(ARM64_DIR)/vst3-host.log 2>&1 \
		&& grep -E '^\[  PASSED  \]' $(ARM64_DIR)/vst3-host.log || { cat $(ARM64_DIR)/vst3-host.log; exit 1; }
	@$(MAKE) --no-print-directory build BUILD_DIR=$(ARM64_REF_DIR)
	@JOBS=$(JOBS) scripts/compare-renderers.py $(ARM64_DIR)/emulated/velmor-render \
		$(ARM64_REF_DIR)/tools/render/velmor-render $(ARM64_DIR)/render-comparison

# What a musician installs, in out/packages: the Debian package and the Linux tarball (CPack) for
# amd64 and for arm64, the Windows installer (NSIS) and a zip of the Windows plug-ins and programs,
# and SHA256SUMS over all six. With VELMOR_SIGN_CERT and VELMOR_SIGN_KEY in the environment (and
# VELMOR_SIGN_PASSWORD or VELMOR_SIGN_PASSWORD_FILE for a protected key, VELMOR_SIGN_TIMESTAMP for a
# timestamp server), every Windows binary and the installer are signed (packaging/windows/sign.sh).
PACKAGES_DIR = out/packages
package-deps:
	@scripts/install-deps.sh package

package: package-deps build windows arm64
	@cmake --build $(BUILD_DIR) --target velmor-package-docs -j $(JOBS)
	@cmake --build $(ARM64_DIR) --target velmor-package-docs -j $(JOBS)
	@rm -rf $(PACKAGES_DIR) && mkdir -p $(PACKAGES_DIR)
	@cd $(BUILD_DIR) && cpack --config CPackConfig.cmake > cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@cd $(ARM64_DIR) && cpack --config CPackConfig.cmake > cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@rm -rf $(PACKAGES_DIR)/_CPack_Packages
	@cmake --build $(WINDOWS_DIR) --target velmor-windows-packages -j $(JOBS)
	@cd $(PACKAGES_DIR) && sha256sum velmor_*_amd64.deb Velmor-*-linux-x86_64.tar.gz velmor_*_arm64.deb \
		Velmor-*-linux-aarch64.tar.gz Velmor-*-win64-setup.exe Velmor-*-win64.zip > SHA256SUMS
	@echo "Packages in $(PACKAGES_DIR):" && cd $(PACKAGES_DIR) && ls -l | tail -n +2

# The packages tried as a user would: the .deb unpacked into a scratch root and its plug-ins loaded
# by the test hosts, lintian, the tarball, the Windows packages signed with a throwaway certificate,
# and the Windows installer run and undone under Wine (pictures of its pages in out/screenshots);
# then the arm64 packages, their binaries run under qemu (scripts/check-arm64-packages.sh), and the
# arm64 renderer against this machine's on the same cases (the comparison make test-arm64 ends with);
# and the engine's other x86-64 builds of its hot functions, which the loader picks by processor:
# the renderer on qemu's Haswell (AVX2) and on its baseline x86-64 must give this machine's bits.
# The C library picks its own builds of exp, sin and the like the same way, and those with fused
# multiply-adds round differently (by up to 7.5e-9 of full scale in these cases) from those without;
# so both sides run the library's builds without them, and only Velmor's own builds are compared.
X86_64_EMULATED_CPUS = Haswell qemu64
RENDERER = $(BUILD_DIR)/tools/render/velmor-render
LIBM_WITHOUT_FMA = GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-FMA4,-AVX2_Usable
test-package: package
	@cmake --build $(BUILD_DIR) --target velmor-tests -j $(JOBS)
	@cmake --build $(WINDOWS_DIR) --target velmor-windows-host velmor-window-probe -j $(JOBS)
	@scripts/test-package.sh $(PACKAGES_DIR) $(BUILD_DIR) $(WINDOWS_DIR)
	@cmake --build $(ARM64_DIR) --target velmor_lv2_tests velmor_render_tests -j $(JOBS)
	@scripts/check-arm64-packages.sh $(PACKAGES_DIR) $(ARM64_DIR)
	@JOBS=$(JOBS) scripts/compare-renderers.py $(ARM64_DIR)/emulated/velmor-render \
		$(BUILD_DIR)/tools/render/velmor-render $(ARM64_DIR)/render-comparison
	@for cpu in $(X86_64_EMULATED_CPUS); do echo "The renderer on qemu's $$cpu against this machine's run:"; \
		JOBS=$(JOBS) scripts/compare-renderers.py "env $(LIBM_WITHOUT_FMA) qemu-x86_64-static -cpu $$cpu $(RENDERER)" \
			"env $(LIBM_WITHOUT_FMA) $(RENDERER)" $(BUILD_DIR)/render-comparison-$$cpu 0 || exit 1; done

# Velmor's LV2 build in Debian's own hosts, headless: Ardour (its Lua session tool), Audacity (its
# scripting pipe), Qtractor and jalv (each on a dummy JACK server) and lv2file, each compared with
# velmor-render. Real hosts take minutes and a large install, so this is not part of make test or
# CI (see tests/hosts).
test-hosts: build
	@bash scripts/install-deps.sh hosts
	@cmake --build $(BUILD_DIR) --target velmor-standalone-settings -j $(JOBS)
	@tests/hosts/run-all.sh $(ARTEFACTS)/LV2/Velmor.lv2 $(BUILD_DIR)/tools/render/velmor-render

# One hour of varied, automated audio per flavour (SOAK_MINUTES to change); not part of make test.
SOAK_MINUTES ?= 60
soak: build
	@cmake --build $(BUILD_DIR) --target velmor-soak -j $(JOBS)
	@$(BUILD_DIR)/tools/render/velmor-soak --minutes $(SOAK_MINUTES)

# The engine against LSP Artistic Delay and against the engine as first written (built once from its
# commit into out/baseline-build), all measured in one run: one table with both ratios.
bench: bench-editor bench-worst-case bench-memory bench-lv2
	@cmake --build $(BUILD_DIR) --target velmor_bench -j $(JOBS)
	@JOBS=$(JOBS) bench/compare-baseline.sh $(BUILD_DIR)

# The LV2 build against LSP's, both through lilv, per flavour at 32, 64 and 256 samples per block:
# ns per stereo sample, the ratio to LSP in the same rounds, and the asleep share. Other builds of
# the bundle join the same rounds, each with its own table, e.g.
#   make bench-lv2 LV2_BENCH_BUNDLES="before=/tmp/velmor-before/out/b/Velmor_artefacts/Release/LV2/Velmor.lv2 current=..."
# LV2_BENCH_CPU=N pins the run to core N.
LV2_BENCH_BUNDLES ?= current=$(ARTEFACTS)/LV2/Velmor.lv2
LV2_BENCH_CPU ?=
bench-lv2: build
	@cmake --build $(BUILD_DIR) --target velmor_lv2_peer_bench -j $(JOBS)
	@$(if $(LV2_BENCH_CPU),taskset -c $(LV2_BENCH_CPU)) $(BUILD_DIR)/bench/velmor_lv2_peer_bench \
		$(foreach bundle,$(LV2_BENCH_BUNDLES),--bundle $(bundle))

# The worst blocks of a whole session (automation, flavour switches, tempo and transport, sleep and
# wake, state restores) in each format, at 32, 64 and 256 samples per block, each block index's
# fastest of five rounds; and how many instances fit one core at 32. WORST_CASE_SECONDS of audio.
WORST_CASE_SECONDS ?= 600
bench-worst-case: build
	@cmake --build $(BUILD_DIR) --target velmor_worst_case_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/velmor_worst_case_bench --seconds $(WORST_CASE_SECONDS) --rounds 5

# The heap and resident memory each further instance of the LV2 build takes, at 44.1, 48 and 192 kHz.
bench-memory: build
	@cmake --build $(BUILD_DIR) --target velmor_instance_memory_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/velmor_instance_memory_bench

# How long the editor takes to open (construction and first paint) at 1x and 2x, with its images
# decoded afresh, as the first opening in a session, and from the image cache.
bench-editor: build
	@cmake --build $(BUILD_DIR) --target velmor_editor_bench -j $(JOBS)
	@$(BUILD_DIR)/bench/velmor_editor_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Redraws the editor's PNG images into resources/ (commit them afterwards).
artwork: configure
	@cmake --build $(BUILD_DIR) --target velmor-artwork -j $(JOBS)
	@$(BUILD_DIR)/tools/artwork/velmor-artwork resources

# Pictures of the Standalone app's window in both themes, in out/screenshots: at 1x, and at 2x
# (editor-dark@2x.png, editor-light@2x.png) on a virtual desktop scaled to 200 %.
screenshot: configure
	@cmake --build $(BUILD_DIR) --target Velmor_Standalone velmor-standalone-settings -j $(JOBS)
	@bash scripts/screenshot.sh $(BUILD_DIR) out/screenshots

clean:
	@rm -rf out
