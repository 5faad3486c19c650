#!/usr/bin/env bash
# Installs, builds, creates the demo databases when absent and serves the portal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
DADOS=${ONDARIA_DADOS:-var/dados}
./build/ondaria create-databases --dir "$DADOS"
exec ./build/ondaria serve --dir "$DADOS" "$@"
