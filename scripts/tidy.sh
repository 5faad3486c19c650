#!/usr/bin/env bash
# clang-tidy (the checks of .clang-tidy) on the C++ sources changed since BASE (default: the
# merge base with main; "--all" checks every source). Needs a configured build/ for
# compile_commands.json.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ONDARIA_BUILD_DIR:-build}
if [ "${1:-}" = "--all" ]; then
  mapfile -t arquivos < <(git ls-files '*.cpp')
else
  base=${1:-$(git merge-base HEAD origin/main 2>/dev/null || git merge-base HEAD main 2>/dev/null || echo HEAD~1)}
  # On main itself (nothing ahead of it), the last commit's changes.
  [ "$(git rev-parse "$base")" = "$(git rev-parse HEAD)" ] && base=HEAD~1
  mapfile -t arquivos < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' | grep -v '^node_modules/' || true)
fi
# Only sources the build compiles (compile_commands.json knows their flags).
lista=()
for f in "${arquivos[@]}"; do
  grep -q "\"file\": \"$PWD/$f\"" "$BUILD_DIR/compile_commands.json" && lista+=("$f")
done
if [ ${#lista[@]} -eq 0 ]; then
  echo "clang-tidy: nada a conferir"
  exit 0
fi
echo "clang-tidy: ${#lista[@]} arquivo(s)"
printf '%s\0' "${lista[@]}" | xargs -0 -n 1 -P 2 clang-tidy -p "$BUILD_DIR" --quiet
