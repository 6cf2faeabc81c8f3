#!/usr/bin/env bash
# The CT-e part of the demo: writes the carrier sample company under demo-cte/ and builds one
# CT-e from the folder of one shipper's NF-e files: the CT-e window when a display is there,
# else the scenario tools/demo/cte.scenario without a display. Expects the build of demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target sample-company dbftool notadesk >/dev/null

rm -rf demo-cte
build/bin/sample-company demo-cte --carrier

# The program runs from demo-cte/bin, so its ImportacaoXML.ini is the demo's own: the NF-e
# authenticity check takes the official schemas from the shared folder beside the checkout.
mkdir -p demo-cte/bin
ln -f build/bin/notadesk demo-cte/bin/notadesk 2>/dev/null || cp build/bin/notadesk demo-cte/bin/notadesk
notadesk=demo-cte/bin/notadesk
if [ -d ../shared/nfe-schemas ]; then
    printf '[AUTENTICIDADE]\r\nESQUEMAS=%s\r\n' "$(cd ../shared/nfe-schemas && pwd)" > demo-cte/bin/ImportacaoXML.ini
else
    echo "== ../shared/nfe-schemas não encontrada: a verificação pelo esquema oficial fica de fora"
fi

export NOTADESK_DRIVE="$PWD/demo-cte"
company='\QAP\FIRMA001'
folder="$PWD/demo-cte/QAP/FIRMA001/XML/CTE/SERRA_AZUL"
if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--sem-tela" ]; then
    echo "== CT-e: na aba Notas Fiscais, informe o diretório $folder e use Importar Diretório"
    exec "$notadesk" "$company" XDADOSCT DEMO
fi

echo "== cenário tools/demo/cte.scenario (CT-e de uma pasta de NF-e, sem tela)"
sed "s|@PASTA@|$folder|" tools/demo/cte.scenario > demo-cte/cte.scenario
status=0
"$notadesk" --scenario demo-cte/cte.scenario "$company" XDADOSCT DEMO --dump demo-cte/out || status=$?
echo "== fim do cenário (status $status)"
if [ -f demo-cte/out/worktables.json ]; then
    echo "== XDADOSCT e XNOTASCT ao fim do cenário (demo-cte/out/worktables.json)"
    python3 - demo-cte/out/worktables.json <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for row in d["XDADOSCT"]:
    print("XDADOSCT:", {k: v for k, v in row.items() if v not in (None, "", 0, 0.0)})
for row in d["XNOTASCT"]:
    print("XNOTASCT:", row)
PY
fi
exit "$status"
