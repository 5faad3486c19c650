#!/usr/bin/env bash
# The sanitizer builds: AddressSanitizer + UndefinedBehaviorSanitizer over the unit and database
# tests (data, reports, http), and ThreadSanitizer over the tests that run sessions and bookings
# on several threads. Each build has its own folder and only the targets it runs.
#   bash scripts/sanitizers.sh [asan|tsan]   (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$PWD
quais=${1:-asan tsan}
JOBS=${ONDARIA_JOBS:-2}

configura() {  # folder, sanitizer
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDARIA_SANITIZE="$2" -DONDARIA_BENCH=OFF \
    -DONDARIA_WERROR=ON ${ONDARIA_CMAKE_ARGS:-} >/dev/null
}

for s in $quais; do
  case "$s" in
    asan)
      configura build-asan address
      ninja -C build-asan -j "$JOBS" base_tests data_tests reports_tests http_tests
      export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
      export LSAN_OPTIONS="suppressions=$RAIZ/tests/sanitizers/lsan.supp:print_suppressions=0"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
      for t in base_tests data_tests reports_tests http_tests; do
        echo "== asan+ubsan: $t"
        # The shared-engine test must be the first use of the engine in its process (ctest runs
        # it alone); here the whole binary shares one process.
        "build-asan/tests/$t" --gtest_brief=1 --gtest_filter='-MotorCompartilhado.*' 
      done
      ;;
    tsan)
      configura build-tsan thread
      ninja -C build-tsan -j "$JOBS" http_tests data_tests services_tests
      # Firebird's engine nests more locks than the deadlock detector can follow: races only.
      export TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:suppressions=$RAIZ/tests/sanitizers/tsan.supp"
      echo "== tsan: sessions"
      build-tsan/tests/http_tests --gtest_brief=1 --gtest_filter='SessoesTeste.*:IdSessao.*'
      echo "== tsan: keys and reads shared between sessions"
      build-tsan/tests/data_tests --gtest_brief=1 --gtest_filter='GeraPKConcorrencia.*:LeituraEntreRequisicoes.*'
      echo "== tsan: bookings competing for the same places"
      build-tsan/tests/services_tests --gtest_brief=1 --gtest_filter='ConferenciaDoDia.*'
      ;;
    *) echo "sanitizer desconhecido: $s" >&2; exit 2 ;;
  esac
done
