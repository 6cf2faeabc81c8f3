#!/usr/bin/env bash
# The portal part of the demo: writes a sample company under demo-portal/, starts portal-stub
# (the stand-in national portal) on a free port of 127.0.0.1, points the demo's own
# ImportacaoXML.ini at it and fetches one NF-e by its access key through the embedded browser,
# off screen (tools/demo/portal.scenario). When the browser cannot run here it says why and the
# demo goes on. Expects the build of demo.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target sample-company notadesk portal-stub >/dev/null || exit 1

rm -rf demo-portal
sample_output=$(build/bin/sample-company demo-portal) || exit 1
key=$(sed -n 's/^  nfe_mesmo_estado\.xml  \([0-9]\{44\}\)$/\1/p' <<<"$sample_output")
if [ -z "$key" ]; then
    echo "== portal: a empresa de exemplo não trouxe nfe_mesmo_estado.xml; parte do portal pulada"
    exit 0
fi

build/bin/portal-stub --port 0 demo-portal/QAP/FIRMA001/XML/nfe_mesmo_estado.xml > demo-portal/portal-stub.log 2>&1 &
stub_pid=$!
trap 'kill "$stub_pid" 2>/dev/null || true' EXIT
address=""
for _ in $(seq 50); do
    address=$(sed -n 's/^portal-stub em \(http:\/\/127\.0\.0\.1:[0-9]*\)$/\1/p' demo-portal/portal-stub.log 2>/dev/null)
    [ -n "$address" ] && break
    sleep 0.1
done
if [ -z "$address" ]; then
    echo "== portal: portal-stub não iniciou (demo-portal/portal-stub.log); parte do portal pulada"
    exit 0
fi

# The program runs from demo-portal/bin, so the INI beside it is the demo's own.
mkdir -p demo-portal/bin
ln -f build/bin/notadesk demo-portal/bin/notadesk 2>/dev/null || cp build/bin/notadesk demo-portal/bin/notadesk
printf '[PORTAL]\r\nENDERECO=%s\r\n' "$address" > demo-portal/bin/ImportacaoXML.ini
sed "s|@CHAVE@|$key|" tools/demo/portal.scenario > demo-portal/portal.scenario

echo "== portal de teste em $address: NF-e $key pela chave de acesso (tools/demo/portal.scenario)"
# The browser off screen, without GPU and background traffic. Its sandbox cannot start as root
# (a container's build user): only then does it run without, on the stand-in's pages alone.
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run'
export QT_LOGGING_RULES='qt.webenginecontext.info=false'
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export NOTADESK_DRIVE="$PWD/demo-portal"
export HOME="$PWD/demo-portal/home"
mkdir -p -m 700 demo-portal/run
export XDG_RUNTIME_DIR="$PWD/demo-portal/run"
status=0
timeout 180 demo-portal/bin/notadesk --scenario demo-portal/portal.scenario '\QAP\FIRMA001' XDADOS XITEM DEMO \
    --dump demo-portal/out > demo-portal/scenario.log 2>&1 || status=$?
cat demo-portal/scenario.log
if [ "$status" -ne 0 ] || [ ! -f demo-portal/out/worktables.json ]; then
    echo "== portal: a busca não terminou (status $status); o navegador embutido não pôde rodar aqui:"
    grep -a -m 3 'error \[\|Navegador\|WebEngine\|sandbox\|cenário\|terminou' demo-portal/scenario.log || tail -n 3 demo-portal/scenario.log
    echo "== a demonstração segue sem a busca no portal"
    exit 0
fi
python3 - demo-portal/out/worktables.json <<'PY'
import json, sys
tables = json.load(open(sys.argv[1], encoding="utf-8"))
header = (tables.get("XDADOS") or [{}])[0]
print("== NF-e do portal lida pela importação: nota %s de %s, chave %s, %d itens"
      % (header.get("NF", "").strip(), header.get("NOMEE", "").strip(), header.get("CHAVE", "").strip(),
         len(tables.get("XITEM") or [])))
PY
echo "== pedidos ao portal de teste (demo-portal/portal-stub.log)"
cat demo-portal/portal-stub.log
exit 0
