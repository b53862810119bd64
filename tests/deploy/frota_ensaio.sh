#!/usr/bin/env bash
# The fleet rehearsal with the real Trevalo (deploy/ansible/ensaio) and check_frota.py on what it
# left. Usage: frota_ensaio.sh PASTA ESTACOES [--manter] (with --manter every machine must say
# nada_a_fazer: the office run a second time). TREVALO_ACELERACAO sets the speed.
set -euo pipefail
aqui="$(cd "$(dirname "$0")" && pwd)"
raiz_projeto="$(cd "$aqui/../.." && pwd)"
pasta="$1" estacoes="$2"
args=(--estacoes "$estacoes") esperado=sucesso
if [ "${3:-}" = --manter ]; then args+=(--manter); esperado=nada_a_fazer; fi
mkdir -p "$pasta"
rc=0
TREVALO_FROTA_ENSAIO="$pasta" "$raiz_projeto/deploy/ansible/ensaio" "${args[@]}" > "$pasta.out" 2>&1 || rc=$?
cat "$pasta.out"
exec /usr/bin/python3 "$aqui/check_frota.py" ensaio --raiz "$pasta" --rc "$rc" --saida "$pasta.out" \
  --estacoes "$estacoes" --esperado "$esperado" --esquema "$raiz_projeto/docs/trevalo-resultado.schema.json"
