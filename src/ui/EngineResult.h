// What a run leaves for the engine that started it: Trevalo-resultado.json beside the run log,
// written whole as the run's last act, and a copy of the log, the report and the result in the
// office's results folder (PASTA_RESULTADOS) when one is set.
#pragma once

#include <QString>
#include <filesystem>

#include "engine/RunResult.h"

namespace trevalo {

// Writes `pasta`/Trevalo-resultado.json (a temporary file, then a rename: an engine never reads
// half of it), then copies the files to PASTA_RESULTADOS\<máquina>\. Neither failure fails the
// run: each is written to the run log. Returns the result file's path, or empty when it could not
// be written.
QString gravarResultadoParaOMotor(const ResumoDaExecucao& r, const ResultadoParaOMotor& m,
                                  const std::filesystem::path& pasta);

}  // namespace trevalo
