#!/usr/bin/env bash
# Two web nodes on one Firebird server behind nginx with the shipped configuration
# (deploy/nginx/ondaria.conf), through the browser: tests/browser/proxy.js.
#   scripts/testes_proxy.sh <ondaria> [part of a test name]
set -euo pipefail
cd "$(dirname "$0")/.."
temp=$(mktemp -d)
export ONDARIA_FB_TESTE_DIR=${ONDARIA_FB_TESTE_DIR:-$temp/fb}
# A password of this run only: the test looks for it in the nodes' logs.
ONDARIA_BANCO_SENHA=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export ONDARIA_BANCO_SENHA
trap 'bash scripts/firebird_teste.sh stop; rm -rf "$temp"' EXIT
porta=$(bash scripts/firebird_teste.sh start)
export ONDARIA_TESTE_SERVIDOR="127.0.0.1/$porta"
export NODE_PATH=${NODE_PATH:-node_modules}
node tests/browser/proxy.js "$@"
