#!/usr/bin/env bash
# Installs, builds, creates the demo databases when absent and serves the portal. The databases
# go where the settings say ([caminhos] dados, default var/VELTO/DADOS), and Config.ini of the
# files folder points the direct launches (?tela=) at them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
./build/ondaria create-databases
exec ./build/ondaria serve "$@"
