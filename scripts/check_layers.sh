#!/usr/bin/env bash
# Checks that includes point down the layers only: each folder may include the folders listed for
# it (and itself); tests/<layer>/ may include what their layer may, plus tests/ and db/
# (the fixtures create their databases from the schema scripts).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A PODE=(
  [base]=""
  [data]="base"
  [db]="base data"
  [reports]="base data"
  [http]="base"
  [ui]="base data http"
  [sessao]="base data http reports"
  [docflow]="base data"
  [services]="base data http reports ui sessao docflow"
  [consult]="base data http reports ui sessao"
  [app]="base data db http reports ui sessao services consult docflow"
)

falhas=0
verifica() {  # folder whose rules apply, file
  local camada=$1 arq=$2 extra=${3:-}
  local permitidas=" $camada ${PODE[$camada]} $extra "
  while IFS= read -r linha; do
    local alvo=${linha#*\"}
    alvo=${alvo%%/*}
    if [[ $permitidas != *" $alvo "* ]]; then
      echo "$arq: $camada/ não pode incluir $alvo/ ($linha)"
      falhas=$((falhas + 1))
    fi
  done < <(grep -hE '^#include "[a-z_]+/' "$arq" || true)
}

for camada in "${!PODE[@]}"; do
  [ -d "$camada" ] || continue
  while IFS= read -r -d '' arq; do verifica "$camada" "$arq"; done \
    < <(find "$camada" -name '*.[ch]pp' -print0)
  if [ -d "tests/$camada" ]; then
    while IFS= read -r -d '' arq; do verifica "$camada" "$arq" "tests db"; done \
      < <(find "tests/$camada" -name '*.[ch]pp' -print0)
  fi
done
while IFS= read -r -d '' arq; do verifica db "$arq" "tests"; done < <(find tests/support -name '*.[ch]pp' -print0)

# The Firebird client header stays inside the database layer's own sources: no other layer, and
# no header of data/ but its private one, sees the client library's types.
while IFS= read -r arq; do
  case "$arq" in
    data/*.cpp | data/fb_detalhe.hpp | bench/*) ;;
    *) echo "$arq: inclui ibase.h (só data/*.cpp e data/fb_detalhe.hpp)"; falhas=$((falhas + 1)) ;;
  esac
done < <(grep -rlE '^#include [<"](ibase|firebird/)' --include='*.[ch]pp' app base consult data db docflow http reports services sessao ui tests bench 2>/dev/null || true)
while IFS= read -r arq; do
  case "$arq" in
    data/*.cpp | bench/*) ;;
    *) echo "$arq: inclui data/fb_detalhe.hpp (privado de data/)"; falhas=$((falhas + 1)) ;;
  esac
done < <(grep -rl '^#include "data/fb_detalhe.hpp"' --include='*.[ch]pp' app base consult data db docflow http reports services sessao ui tests bench 2>/dev/null || true)

if [ "$falhas" -gt 0 ]; then
  echo "$falhas include(s) contra a direção das camadas"
  exit 1
fi
echo "camadas: includes em ordem"
