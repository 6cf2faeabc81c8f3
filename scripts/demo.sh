#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on a demo table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
mkdir -p demo
build/bin/dbftool create tools/demo/clientes.json demo
build/bin/dbftool dump demo CLIENTES
