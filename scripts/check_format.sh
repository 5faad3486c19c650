#!/usr/bin/env bash
# Fails when a C++ file of the tree does not follow .clang-format (prints what would change).
# Fix with: git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.hpp' '*.hpp.in' | xargs -0 -n 40 -P 2 clang-format --dry-run --Werror
echo "formatação: ok"
