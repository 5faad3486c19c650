#!/usr/bin/env bash
# Runs the database tests that matter for sharing (keys drawn by concurrent connections, the
# booking concurrency, the change log) against a private Firebird server, with "host/port:path"
# connection texts, as the installation's web nodes reach their databases.
#   scripts/testes_servidor.sh <data_tests> <services_tests>
set -euo pipefail
cd "$(dirname "$0")/.."
export ONDARIA_FB_TESTE_DIR=${ONDARIA_FB_TESTE_DIR:-$(mktemp -d)/fb}
porta=$(bash scripts/firebird_teste.sh start)
trap 'bash scripts/firebird_teste.sh stop; rm -rf "$ONDARIA_FB_TESTE_DIR"' EXIT
export ONDARIA_TESTE_SERVIDOR="127.0.0.1/$porta"
"$1" --gtest_filter='GeraPK*:Gravacao.InclusaoAlteracaoExclusaoComLog:LeituraEntreRequisicoes.*:ServidorReiniciado.*'
"$2" --gtest_filter='ConferenciaDoDia.*:Armazenamento.InclusaoComChaveCadastroELog'
