#!/usr/bin/env bash
# Runs the four end-to-end test programs N times each (default 20) while the machine is kept busy, and
# prints how many runs of each passed. A driver wait that a slow machine can outrun shows up here long
# before it fails a CI run.
#   scripts/e2e-soak.sh [N]        QUILN_BUILD_DIR (default build) names the build folder
#   QUILN_SOAK_LOAD=0              runs without the extra load
set -uo pipefail
cd "$(dirname "$0")/.."
N=${1:-20}
BUILD=${QUILN_BUILD_DIR:-build}
PROGRAMS=(shell_e2e_tests masterdata_e2e_tests maintenance_e2e_tests weighing_e2e_tests)

scripts/install-deps.sh --if-missing || exit 1
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILN_CMAKE_ARGS:-} || exit 1
fi
cmake --build "$BUILD" --target quiln quiln-admin "${PROGRAMS[@]}" || exit 1

# The load: one busy process per core, each also writing and reading a scratch file now and then, as
# a compile does. Stopped with the script.
LOAD_PIDS=()
stop_load() { [ ${#LOAD_PIDS[@]} -gt 0 ] && kill "${LOAD_PIDS[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_load EXIT
if [ "${QUILN_SOAK_LOAD:-1}" != 0 ]; then
  if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$(nproc)" --io 1 --quiet &
    LOAD_PIDS+=($!)
  else
    for _ in $(seq "$(nproc)"); do
      (scratch=$(mktemp); trap 'rm -f "$scratch"' EXIT
       while :; do head -c 4000000 /dev/urandom >"$scratch"; sha256sum "$scratch" >/dev/null; done) &
      LOAD_PIDS+=($!)
    done
  fi
fi

LOGS=$(mktemp -d)
declare -A PASSED
for p in "${PROGRAMS[@]}"; do PASSED[$p]=0; done
for run in $(seq "$N"); do
  for p in "${PROGRAMS[@]}"; do
    # Through ctest, for the environment and working folder the tests are given there.
    # Every ctest entry of the program (one program may run its tests in processes of their own).
    if ctest --test-dir "$BUILD" -R "^${p%_e2e_tests}_.*e2e_tests\$" --output-on-failure >"$LOGS/$p.$run.log" 2>&1; then
      PASSED[$p]=$((PASSED[$p] + 1))
      rm -f "$LOGS/$p.$run.log"
    else
      echo "run $run: $p failed (log $LOGS/$p.$run.log)"
    fi
  done
  echo "after run $run of $N: $(for p in "${PROGRAMS[@]}"; do printf '%s %d  ' "$p" "${PASSED[$p]}"; done)"
done

status=0
for p in "${PROGRAMS[@]}"; do
  echo "$p: ${PASSED[$p]} of $N passed"
  [ "${PASSED[$p]}" -eq "$N" ] || status=1
done
exit $status
