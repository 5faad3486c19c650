#!/usr/bin/env bash
# Installs, builds and runs every test: unit, database and browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_layers.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
