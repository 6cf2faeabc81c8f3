#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample company under demo/ and runs the main job
# on it: the import window when a display is there, else the demo scenario without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sample-company dbftool
# The program itself is built when the tree has it; until it builds, the demo shows tables.
have_notadesk=0
targets=$(cmake --build build --target help)
if grep -q '^notadesk:' <<<"$targets"; then
    if cmake --build build --target notadesk; then
        have_notadesk=1
    else
        echo "notadesk não compilou; mostrando as tabelas da empresa de exemplo" >&2
    fi
fi

rm -rf demo
build/bin/sample-company demo

company='\QAP\FIRMA001'
if [ "$have_notadesk" = 1 ] && [ -x build/bin/notadesk ]; then
    export NOTADESK_DRIVE="$PWD/demo"
    if [ -n "${DISPLAY:-}" ]; then
        build/bin/notadesk "$company" XDADOS XITEM DEMO
    elif [ -f tools/demo/demo.scenario ]; then
        echo "== cenário tools/demo/demo.scenario"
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
    else
        echo "notadesk precisa de uma tela (DISPLAY) ou do cenário tools/demo/demo.scenario" >&2
        exit 1
    fi
else
    # Until the program exists, show a few tables of the sample company.
    build/bin/dbftool dump demo/QAP/FIRMA001 DADOSSIS
    build/bin/dbftool dump demo/QAP/FIRMA001 FORNECED
    build/bin/dbftool dump demo/QAP/FIRMA001 TIPOMOV
fi
