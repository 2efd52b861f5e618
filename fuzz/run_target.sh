#!/bin/sh
# Runs one fuzz target over its seed corpus; ctest calls it for every kv_fuzz target.
#
#   run_target.sh BINARY CORPUS WORKDIR [libFuzzer options...]
#
# Smoke run (the default, for `make test`): KV_FUZZ_RUNS inputs (20000 when unset) starting
# from the committed corpus alone, so every run starts from the same seeds; what it finds is
# written to WORKDIR/smoke, emptied first. Long run (`make fuzz`): with KV_FUZZ_SECONDS set,
# that many seconds, growing the corpus kept in WORKDIR/corpus across runs. Either way a
# crash, leak or time-out leaves its input in WORKDIR/artifacts and fails the run.
set -eu
binary=$1
corpus=$2
work=$3
shift 3

mkdir -p "$work/artifacts"
if [ -n "${KV_FUZZ_SECONDS:-}" ]; then
    mkdir -p "$work/corpus"
    exec "$binary" "$@" -max_total_time="$KV_FUZZ_SECONDS" -timeout=60 -print_final_stats=1 \
        -close_fd_mask=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$corpus"
fi
rm -rf "$work/smoke"
mkdir -p "$work/smoke"
# The time limit only guards against a target that became very slow.
exec "$binary" "$@" -runs="${KV_FUZZ_RUNS:-20000}" -seed=1 -max_total_time=600 -timeout=30 -print_final_stats=1 \
    -close_fd_mask=1 -artifact_prefix="$work/artifacts/" "$work/smoke" "$corpus"
