#!/usr/bin/env bash
# A rehearsal prints a step's start while the program still runs: the stand-in program in
# programa-parado/ logs its first step and does not end until this test has read that step's line
# from the rehearsal's output. Usage: step_printed_while_running.sh REHEARSAL SCRATCH
set -uo pipefail
rehearsal="$1" scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
export TREVALO_PROGRAMA="$(cd "$(dirname "$0")/programa-parado" && pwd)"
export TREVALO_ENSAIO="$scratch/ensaio" TREVALO_VISTO="$scratch/visto"
visto=0 ultima=""
while IFS= read -r linha; do
  printf '%s\n' "$linha"
  ultima="$linha"
  if [[ "$linha" == *"início  Instalar Estação"* ]]; then
    touch "$TREVALO_VISTO"
    visto=1
  fi
done < <("$rehearsal" estacao 2>&1; echo "código da rehearsal: $?")
((visto)) || { echo "o início da etapa não foi impresso" >&2; exit 1; }
[ "$ultima" = "código da rehearsal: 0" ] ||
  { echo "o programa terminou sem ver a etapa impressa enquanto rodava" >&2; exit 1; }
