#!/usr/bin/env bash
# Makes a delay-import library for a system DLL from MinGW's own import library, under the same
# name (libNAME.a), so that a link that finds it first loads the DLL at its first call instead of
# at the program's start: by then the search path is the system folder only.
# Usage: cmake/delay-import-lib.sh NAME IMPORT_LIBRARY OUTPUT_FOLDER [TOOL_PREFIX]
set -euo pipefail
nome=$1 importacao=$2 saida=$3 prefixo=${4:-x86_64-w64-mingw32}
mkdir -p "$saida"
def="$saida/$nome.def"
{
  echo "LIBRARY $nome.dll"
  echo "EXPORTS"
  "$prefixo-nm" -g --defined-only "$importacao" 2>/dev/null | sed -n 's/^[0-9a-f]* I __imp_//p' | sort -u
} > "$def"
"$prefixo-dlltool" --input-def "$def" --output-delaylib "$saida/lib$nome.a" --dllname "$nome.dll"
