# Sourced by scripts/test-sanitizers and scripts/fuzz: the clang that builds the sanitizer and fuzz
# trees (Debian 12's clang 16: clang 14 lacks the std::source_location that the code uses), and
# the options every sanitized program runs with. A report goes to a file under $1 as well as
# failing its program, so that a report from a process whose exit code nobody checks (a child,
# a server) still fails the run.

CLANG_PACKAGES=(clang-16 libclang-rt-16-dev llvm-16)

instalar_clang() {
  local faltam=() p
  for p in "${CLANG_PACKAGES[@]}"; do
    LC_ALL=C dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
  done
  if ((${#faltam[@]})); then
    echo "sanitizers: installing ${faltam[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltam[@]}" >/dev/null
  fi
  export CC=clang-16 CXX=clang++-16
}

# opcoes_sanitizers REPORT_DIR: exports the runtime options; reports land in REPORT_DIR.
opcoes_sanitizers() {
  local relatorios="$1" supressoes
  supressoes="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/sanitizers"
  mkdir -p "$relatorios"
  local comum="log_path=$relatorios/report:log_exe_name=1:print_summary=1:strip_path_prefix=$PWD/"
  export ASAN_OPTIONS="$comum:detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="$comum:print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$supressoes/lsan.supp:print_suppressions=0"
  export TSAN_OPTIONS="$comum:suppressions=$supressoes/tsan.supp:print_suppressions=0:halt_on_error=1:second_deadlock_stack=1"
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16 TSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
  export LLVM_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
}

# relatorios_vazios REPORT_DIR NAME: prints every report and fails when there is any.
relatorios_vazios() {
  local relatorios="$1" nome="$2" arquivos
  arquivos=$(find "$relatorios" -type f -name 'report*' 2>/dev/null | LC_ALL=C sort)
  if [ -n "$arquivos" ]; then
    echo "$nome: sanitizer reports:" >&2
    for f in $arquivos; do echo "==== $f" >&2; cat "$f" >&2; done
    return 1
  fi
  echo "$nome: no sanitizer report"
}
