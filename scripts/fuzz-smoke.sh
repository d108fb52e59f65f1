#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for a while, all at once.
#   scripts/fuzz-smoke.sh                 every target for 10 s
#   QV_FUZZ_SECONDS=600 scripts/fuzz-smoke.sh    the long run
#   scripts/fuzz-smoke.sh fuzz_ini ...    only these targets
#   QV_FUZZ_ALL=1 scripts/fuzz-smoke.sh   the console's target too on a machine with few cores
# Corpora grow in build-fuzz/corpus/<target>/ across runs, seeded from fuzz/seeds/, the recordset
# samples in ../shared/testdata/ado-xml/ and the test fixtures. A finding is written to
# build-fuzz/artifacts/<target>/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
secs=${QV_FUZZ_SECONDS:-10}
builddir=${QV_FUZZ_BUILD:-build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz-smoke: clang++ is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

all=(fuzz_xml_recordset fuzz_recordset_filter fuzz_business_params fuzz_xml_operator fuzz_column_spec
     fuzz_delimited_text fuzz_ini)
# The console's target needs the whole UI stack built again with clang (about 100 s on 2 cores):
# by default only where there are cores to spare, or with QV_FUZZ_ALL=1.
if [ "$(nproc)" -ge 4 ] || [ "${QV_FUZZ_ALL:-}" = 1 ]; then
  all+=(fuzz_automation_command)
else
  echo "fuzz-smoke: fuzz_automation_command left out on $(nproc) cores (QV_FUZZ_ALL=1 includes it)"
fi
targets=("$@"); [ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

CC=clang CXX=clang++ cmake -S . -B "$builddir" -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$builddir" -j "$(nproc)" --target "${targets[@]}" >"$builddir/fuzz-build.log" 2>&1 \
  || { tail -40 "$builddir/fuzz-build.log" >&2; exit 1; }

seed() {  # target -> fills its corpus folder
  local t=$1 c="$builddir/corpus/$1"
  mkdir -p "$c"
  cp -n fuzz/seeds/"$t"/* "$c"/ 2>/dev/null || true
  case "$t" in
    fuzz_xml_recordset)
      for f in ../shared/testdata/ado-xml/*.xml tests/platform/data/fixtures/*.xml; do
        [ -f "$f" ] && cp -n "$f" "$c/$(basename "$f")"
      done ;;
    fuzz_ini)
      for f in tests/services/core/*.ini; do [ -f "$f" ] && cp -n "$f" "$c/"; done ;;
  esac
  true
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=(); logs=()
for t in "${targets[@]}"; do
  seed "$t"
  mkdir -p "$builddir/artifacts/$t"
  log="$builddir/fuzz-$t.log"
  "$builddir/bin/$t" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$builddir/artifacts/$t/" "$builddir/corpus/$t" >"$log" 2>&1 &
  pids+=($!); logs+=("$log")
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${logs[$i]}" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "${logs[$i]}" | tail -n1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "${logs[$i]}" | tail -n1 | cut -d' ' -f2)
  units=$(ls "$builddir/corpus/$t" | wc -l)
  printf '%-24s %-8s %12s execs  cov %6s  ft %6s  corpus %5s\n' "$t" "$status" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$units"
  if [ "$status" != ok ]; then grep -A30 -m1 'ERROR\|==ERROR\|runtime error\|deadly signal' "${logs[$i]}" | head -40 >&2; fi
done
exit $failed
