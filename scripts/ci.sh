#!/usr/bin/env bash
# The CI gate, in the order that fails fastest: formatting, include directions, the build with
# warnings as errors and every test (unit, database, browser), clang-tidy on the changed sources,
# then the sanitizer builds (ASan+UBSan, TSan) and the fuzzers (scripts/fuzz.sh, 30 s per parser).
# Prints how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
inicio=$SECONDS
passo() {
  local nome=$1 t0=$SECONDS
  shift
  "$@"
  echo "== $nome: $((SECONDS - t0)) s"
}
passo formatação bash scripts/check_format.sh
passo camadas bash scripts/check_layers.sh
export ONDARIA_CMAKE_ARGS="-DONDARIA_WERROR=ON ${ONDARIA_CMAKE_ARGS:-}"
passo "build e testes" bash scripts/test.sh
passo clang-tidy bash scripts/tidy.sh
passo sanitizers bash scripts/sanitizers.sh
passo fuzz bash scripts/fuzz.sh
echo "== CI: $((SECONDS - inicio)) s"
