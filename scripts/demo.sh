#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample company under demo/ with a stand-in tax
# authority on 127.0.0.1, and runs the main job on it: the import window when a display is there,
# else the demo scenario without a display, which reads, imports, confirms the operation to the
# stand-in authority, archives the XML and hands the work tables over; then the inbox of NF-e
# issued to the company, fetched from the stand-in's distribution service; an NF-e fetched by its
# access key from a stand-in national portal; and a CT-e.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sample-company dbftool notadesk authority-stub portal-stub

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="https://127.0.0.1:$port/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx"
rm -rf demo
sample_output=$(build/bin/sample-company demo --authority "$url")
echo "$sample_output"
# The certificate's test password, as sample-company printed it; it goes to the password box
# through a pipe, never into a file.
password=$(sed -n 's/^Senha de teste do certificado: //p' <<<"$sample_output")

build/bin/authority-stub demo/authority --port "$port" --answer 135 \
    --schemas ../shared/nfe-schemas/Evento_ManifestaDest_PL_v1.01 > demo/authority-stub.log 2>&1 &
stub_pid=$!
trap 'kill "$stub_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q 'authority-stub em' demo/authority-stub.log 2>/dev/null && break
    sleep 0.1
done

# The program runs from demo/bin, so its ImportacaoXML.ini is the demo's own: the NF-e
# authenticity check takes the official schemas from the shared folder beside the checkout.
mkdir -p demo/bin
ln -f build/bin/notadesk demo/bin/notadesk 2>/dev/null || cp build/bin/notadesk demo/bin/notadesk
notadesk=demo/bin/notadesk
if [ -d ../shared/nfe-schemas ]; then
    printf '[AUTENTICIDADE]\r\nESQUEMAS=%s\r\n' "$(cd ../shared/nfe-schemas && pwd)" > demo/bin/ImportacaoXML.ini
else
    echo "== ../shared/nfe-schemas não encontrada: a verificação pelo esquema oficial fica de fora"
fi

export NOTADESK_DRIVE="$PWD/demo"
company='\QAP\FIRMA001'
if [ -n "${DISPLAY:-}" ]; then
    echo "== senha do certificado de teste: $password"
    "$notadesk" "$company" XDADOS XITEM DEMO
    exit $?
fi

echo "== cenário tools/demo/demo.scenario (sem tela)"
status=0
"$notadesk" --scenario <(cat tools/demo/demo.scenario; printf 'password %s\npress btnImportar\n' "$password") \
    "$company" XDADOS XITEM DEMO --dump demo/out | tee demo/scenario.log || status=$?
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
echo "== autenticidade das NF-e lidas (a alterada depois de assinada e a importada)"
grep -a '^Autenticidade: \|alterado depois de assinado' demo/scenario.log || true
echo "== autoridade de teste (demo/authority-stub.log)"
cat demo/authority-stub.log
echo "== registro da confirmação (SICONFDES), resposta em manifEnt e cópia arquivada em XMLENT"
build/bin/dbftool dump demo/QAP/FIRMA001 SICONFDES
ls demo/QAP/FIRMA001/manifEnt demo/QAP/FIRMA001/XMLENT
echo "== entrega ao ERP: etiquetas das tabelas de trabalho"
build/bin/dbftool check demo/QAP/FIRMA001 XDADOS xXDADOS
build/bin/dbftool check demo/QAP/FIRMA001 XITEM xXITEM
echo "== caixa de NF-e emitidas para a empresa (tools/demo/caixa.scenario; na tela: F6 na importação)"
build/bin/notadesk --scenario <(printf 'password %s\n' "$password"; cat tools/demo/caixa.scenario) \
    "$company" CAIXANFE DEMO --dump demo/out-caixa || status=$?
if [ -f demo/out-caixa/worktables.json ]; then
    python3 - demo/out-caixa/worktables.json <<'PY'
import json, sys
rows = json.load(open(sys.argv[1], encoding="utf-8")).get("CAIXA") or []
print("== %d NF-e na caixa (demo/out-caixa/worktables.json, CAIXA)" % len(rows))
for r in rows:
    print("   %s nº %s  %s  R$ %s  %s  %s  %s" % (r["CNPJ"], r["NUMERO"], r["EMISSAO"], r["VALOR"], r["TIPO"],
                                            r["MANIF"] or "-", r["LANCADA"]))
PY
fi
echo "== NF-e buscada no portal de teste pela chave de acesso (scripts/demo_portal.sh)"
scripts/demo_portal.sh || status=$?
echo "== CT-e de uma pasta de NF-e (scripts/demo_cte.sh)"
scripts/demo_cte.sh --sem-tela || status=$?
exit "$status"
