#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample company under demo/ and runs the main job
# on it: the import window when a display is there, else the demo scenario without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sample-company dbftool notadesk

rm -rf demo
build/bin/sample-company demo

export NOTADESK_DRIVE="$PWD/demo"
company='\QAP\FIRMA001'
if [ -n "${DISPLAY:-}" ]; then
    exec build/bin/notadesk "$company" XDADOS XITEM DEMO
fi

echo "== cenário tools/demo/demo.scenario (sem tela)"
status=0
build/bin/notadesk --scenario tools/demo/demo.scenario "$company" XDADOS XITEM DEMO \
    --dump demo/out || status=$?
echo "== fim do cenário (status $status)"
if [ -f demo/out/worktables.json ]; then
    echo "== tabelas de trabalho ao fim do cenário (demo/out/worktables.json)"
    cat demo/out/worktables.json
    echo
fi
exit "$status"
