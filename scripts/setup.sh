#!/usr/bin/env bash
# Installs what is missing (Debian packages, npm packages) and builds. Idempotent; run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

PACOTES=(
  cmake ninja-build g++ pkg-config git
  firebird3.0-server-core firebird3.0-server libfbclient2 firebird-dev firebird3.0-utils
  librestinio-dev libasio-dev libfmt-dev libhttp-parser-dev libcli11-dev nlohmann-json3-dev libpugixml-dev libcurl4-openssl-dev libssl-dev
  zlib1g-dev libbrotli-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core fonts-liberation
  7zip poppler-utils qpdf libqrencode-dev zbar-tools
  libgtest-dev libgmock-dev libbenchmark-dev wrk
  clang-format clang-tidy
  clang libclang-rt-14-dev
  chromium nginx
)
faltam=()
for p in "${PACOTES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
done
command -v node >/dev/null 2>&1 || faltam+=(nodejs)
command -v npm >/dev/null 2>&1 || faltam+=(npm)
if [ ${#faltam[@]} -gt 0 ]; then
  echo "instalando: ${faltam[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The Firebird server and nginx come with system services that the tests never use (they run
  # private instances on ports of their own): the packages neither start nor enable them here.
  politica=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    politica=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' >"$politica"
    chmod 755 "$politica"
    trap 'rm -f "$politica"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${faltam[@]}"
  for p in "${faltam[@]}"; do
    case "$p" in
    nginx) servico=nginx ;;
    firebird3.0-server) servico=firebird3.0 ;;
    *) continue ;;
    esac
    if command -v deb-systemd-helper >/dev/null 2>&1; then deb-systemd-helper disable "$servico.service" >/dev/null 2>&1 || true; fi
    if command -v update-rc.d >/dev/null 2>&1; then update-rc.d "$servico" disable >/dev/null 2>&1 || true; fi
  done
  if [ -n "$politica" ]; then rm -f "$politica"; trap - EXIT; fi
fi

# Browser assets and browser-test tools, pinned by package-lock.json.
if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  bash scripts/vendor.sh
fi

BUILD_DIR=${ONDARIA_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja ${ONDARIA_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR"
