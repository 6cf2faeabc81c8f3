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
    python3 - demo/out/worktables.json <<'PY'
import json, sys
tables = json.load(open(sys.argv[1], encoding="utf-8"))
header = (tables.get("XDADOS") or [{}])[0]
items = tables.get("XITEM") or []
print("== nota %s do fornecedor %s (%s): tipo de movimento %s aplicado a %d itens, CFOP %s"
      % (header.get("NF", "").strip(), header.get("CODFOR", "").strip(), header.get("NOMEE", "").strip(),
         header.get("CODMOV", "").strip() or "(nenhum)", len(items),
         ", ".join(sorted({str(i.get("CFOP", "")) for i in items})) or "-"))
PY
fi
echo "== próximo passo: conferir os itens e confirmar com \"Importar\", que entrega as tabelas ao ERP" \
     "e encerra o programa (a entrega ainda não existe nesta versão)"
exit "$status"
