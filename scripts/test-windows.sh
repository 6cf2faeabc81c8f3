#!/usr/bin/env bash
# The core cross-built for Windows with mingw-w64 (cmake/windows_core.cmake) and its tests run
# under Wine, headless, in a Wine folder made for this run. Then tables written by the Windows
# build and by the Linux build are compared byte for byte and read across (dbftool both ways,
# dbfread). Needs the Linux dbftool of build/ (scripts/test.sh builds it; built here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh

build=${NOTADESK_WINDOWS_BUILD:-build-windows}
linux_build=${NOTADESK_LINUX_BUILD:-build}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOTADESK_WINDOWS_CORE=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build"
if [ ! -x "$linux_build/bin/dbftool" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" --target dbftool
fi
bin="$(realpath "$build")/bin"
linux_dbftool="$(realpath "$linux_build")/bin/dbftool"

# A Wine folder of our own, gone at the end; no display (console programs only).
work=$(mktemp -d "${TMPDIR:-/tmp}/notadesk-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
# Q: plays the program's drive of the test that looks for \QAP\FIRMA001 there.
mkdir -p "$work/drive_q"
ln -s "$work/drive_q" "$WINEPREFIX/dosdevices/q:"
# N: plays a network drive (files there are never mapped).
mkdir -p "$work/drive_n"
ln -s "$work/drive_n" "$WINEPREFIX/dosdevices/n:"
wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
wineserver -w

cat <<'EOF'
Testes que não rodam sob o Wine, e por quê:
  store/sql_connection_test.cpp e as partes SQL dos demais: sem SQLite para mingw-w64 no Debian
  store/dbf_lock_test.cpp: sonda travas POSIX (F_OFD_GETLK) e usa fork; o par no Windows está em
    tests/windows/sharing_test.cpp (WindowsTable.*)
  DbfTagSharing.* (fork e pipes): o par no Windows é WindowsStations.*
  store/file_mapping_test.cpp: corta arquivos sob um mapeamento POSIX (SIGBUS); o Windows recusa
    cortar um arquivo mapeado (ERROR_USER_MAPPED_FILE)
  DbfDamage.ATableCutShortWhileOpen*, Produtos.ATagThatFailsMidChange*: cortam um arquivo que
    outra abertura mapeia, o que o Windows recusa; rodam só com NOTADESK_FILE_MAPPING=0
  store/dbf_oracle_test.cpp, CdxSecondReader.*: os oráculos Python (dbfread, python3-dbf) são
    programas Linux; a comparação com o dbfread está no fim deste script
  store/soak_test.cpp: fork e um gravador estrangeiro em Python; o par no Windows é
    WindowsStations.*
  tools/dbftool_test.cpp: conduz o dbftool por um shell POSIX (ulimit, timeout, aspas simples)
  AccessKey.* (nfe): a chave confere o CNPJ com a validação da nota, que lê o documento XML
    (pugixml, que o Debian não traz para mingw-w64); o resto de nfe/ também fica de fora
EOF

failed=0
passed=0
run() {  # run NAME [ENV=VALUE...] -- PROGRAM ARGS...
  local name=$1
  shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  echo "== $name"
  local started=$SECONDS
  if env "${env[@]}" wine "$@" >"$work/out.txt" 2>&1; then
    passed=$((passed + 1))
    grep -E '^\[  (PASSED|SKIPPED) ' "$work/out.txt" || true
    echo "($((SECONDS - started)) s)"
  else
    failed=$((failed + 1))
    cat "$work/out.txt"
    echo "FALHOU: $name"
  fi
}
python_oracles='CdxSecondReader.*'
cut_mapped='DbfDamage.ATableCutShortWhileOpen*:Produtos.ATagThatFailsMidChange*'
run test_store -- "$bin/test_store.exe" "--gtest_filter=-$python_oracles:$cut_mapped"
# Reads and writes through the file alone (as on a network drive), where a file can be cut short.
run "test_store (NOTADESK_FILE_MAPPING=0)" NOTADESK_FILE_MAPPING=0 -- "$bin/test_store.exe" "--gtest_filter=$cut_mapped:Dbf*:Cdx*-$python_oracles"
run test_startup -- "$bin/test_startup.exe"
run test_nfe -- "$bin/test_nfe.exe"
run test_windows NOTADESK_TEST_PROGRAM_DRIVE=Q: NOTADESK_TEST_NETWORK_DRIVE=N: -- "$bin/test_windows.exe"

# ---- the same tables from both builds -----------------------------------------------------
echo "== tabelas do Windows e do Linux"
cross_failed=0
fail() { echo "FALHOU: $*"; cross_failed=1; }
/usr/bin/python3 - "$work/spec.json" <<'EOF'
import json, sys
names = ["PADARIA SÃO JOSÉ", "AÇOUGUE BOM PREÇO", "MERCADINHO ÁGUA", "BAZAR Ç&A", "ÓTICA ÚNICA"]
records = [["%05d" % (n * 7 % 1000), "%s %d" % (names[n % 5], n), round(n * 13.37 % 9999, 2),
            "20%02d-%02d-%02d" % (n % 25, n % 12 + 1, n % 28 + 1), n % 3 != 0] for n in range(1, 601)]
spec = {"table": "CLIENTES", "codepage": "cp850",
        "fields": [["CODIGO", "C", 5, 0], ["NOME", "C", 30, 0], ["LIMITE", "N", 10, 2],
                   ["DT_CAD", "D", 8, 0], ["ATIVO", "L", 1, 0]],
        "tags": [["CLICOD", "CODIGO"], ["CLINOM", "UPPER(NOME)+CODIGO"], ["CLIDAT", "DTOS(DT_CAD)"],
                 ["CLILIM", "LIMITE"]],
        "records": records, "deleted": [5, 77, 600]}
json.dump(spec, open(sys.argv[1], "w"), ensure_ascii=False)
EOF
tags=(CLICOD CLINOM CLIDAT CLILIM)
mkdir -p "$work/w" "$work/l"
wine "$bin/dbftool.exe" create "Z:$work/spec.json" "Z:$work/w" >/dev/null || fail "dbftool.exe create"
"$linux_dbftool" create "$work/spec.json" "$work/l" >/dev/null || fail "dbftool create"
for f in CLIENTES.dbf CLICOD.cdx CLINOM.cdx CLIDAT.cdx CLILIM.cdx; do
  cmp -s "$work/w/$f" "$work/l/$f" || fail "$f do Windows difere do Linux"
done
# Read across: each build dumps and checks the other's table; dbfread reads both alike.
"$linux_dbftool" dump "$work/l" CLIENTES --json >"$work/l-by-l.json" || fail "dump (Linux)"
"$linux_dbftool" dump "$work/w" CLIENTES --json >"$work/w-by-l.json" || fail "dump (Linux) da tabela do Windows"
# The Windows console writes line ends as CR LF.
wine "$bin/dbftool.exe" dump "Z:$work/l" CLIENTES --json >"$work/l-by-w.crlf" || fail "dump (Windows)"
tr -d '\r' <"$work/l-by-w.crlf" >"$work/l-by-w.json"
cmp -s "$work/l-by-l.json" "$work/w-by-l.json" || fail "o Linux lê a tabela do Windows de outro modo"
cmp -s "$work/l-by-l.json" "$work/l-by-w.json" || fail "o Windows lê a tabela do Linux de outro modo"
"$linux_dbftool" check "$work/w" CLIENTES "${tags[@]}" >/dev/null || fail "check (Linux) dos índices do Windows"
wine "$bin/dbftool.exe" check "Z:$work/l" CLIENTES "${tags[@]}" >/dev/null || fail "check (Windows) dos índices do Linux"
# A tag the Windows build adds to the Linux build's table, and the reverse.
wine "$bin/dbftool.exe" index "Z:$work/l" CLIENTES CLIWIN "UPPER(NOME)" >/dev/null || fail "index (Windows)"
"$linux_dbftool" index "$work/w" CLIENTES CLIWIN "UPPER(NOME)" >/dev/null || fail "index (Linux)"
cmp -s "$work/w/CLIWIN.cdx" "$work/l/CLIWIN.cdx" || fail "CLIWIN.cdx difere entre os dois"
"$linux_dbftool" check "$work/l" CLIENTES CLIWIN >/dev/null || fail "check (Linux) do índice do Windows"
wine "$bin/dbftool.exe" check "Z:$work/w" CLIENTES CLIWIN >/dev/null || fail "check (Windows) do índice do Linux"
/usr/bin/python3 - "$work/w/CLIENTES.dbf" "$work/l/CLIENTES.dbf" <<'EOF' || fail "dbfread"
import sys
from dbfread import DBF
def rows(path):
    return [list(r.items()) for r in DBF(path, encoding="cp850", load=True, ignore_missing_memofile=True)]
w, l = rows(sys.argv[1]), rows(sys.argv[2])
assert w == l, "dbfread lê as duas tabelas de modos diferentes"
assert len(w) == 597, len(w)
assert w[0][1][1].startswith("AÇOUGUE BOM PREÇO"), w[0]
EOF
if [ $cross_failed -eq 0 ]; then
  passed=$((passed + 1))
  echo "tabelas iguais byte a byte, lidas e conferidas pelos dois lados e pelo dbfread"
else
  failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed"
[ $failed -eq 0 ]
