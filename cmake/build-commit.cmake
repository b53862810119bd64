# Writes base/BuildCommit.h, the commit the build was made from, at every build (not only when
# CMake configures): the executable's version information and the run log's header name it.
# A tree with uncommitted changes to tracked files adds "-modificado"; without git, "desconhecido".
# Usage: cmake -DFONTE=<source dir> -DSAIDA=<header> -P build-commit.cmake
execute_process(COMMAND git -C "${FONTE}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR commit STREQUAL "")
  set(commit "desconhecido")
else()
  execute_process(COMMAND git -C "${FONTE}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE alteracoes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT alteracoes STREQUAL "")
    string(APPEND commit "-modificado")
  endif()
endif()
# Only a change rewrites the file, so that an unchanged commit rebuilds nothing.
file(WRITE "${SAIDA}.tmp" "// Generated at every build by cmake/build-commit.cmake: the commit of the source tree.\n"
  "#pragma once\n#define TREVALO_COMMIT \"${commit}\"\n"
  "// The version information's comments (the resource compiler joins no strings).\n"
  "#define TREVALO_COMMIT_COMENTARIO \"commit ${commit}\"\n")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
file(REMOVE "${SAIDA}.tmp")
