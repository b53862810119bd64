// The report left with the client at the end of every run, beside the run log: the same content
// as HTML and as PDF (Qt's QTextDocument and QPdfWriter), in Portuguese, without any password.
#pragma once

#include <QString>
#include <filesystem>

#include "engine/RunSummary.h"

namespace trevalo {

// "Trevalo-relatorio-2026-12-16-143005-12345" (or "-estacao"); the client code is typed by the
// operator, so only letters, digits, '-' and '_' of it reach the file name.
QString nomeDoRelatorio(const ResumoDaExecucao& r);

// The report as an HTML document. Files that the run put on the machine are named with their size
// and SHA-256, read from the machine's drive now.
QString htmlDoRelatorio(const ResumoDaExecucao& r);

struct ArquivosDoRelatorio {
    QString html, pdf;  // full paths
    QString erro;       // empty when both were written; else what failed
};

// Writes `{pasta}/{nome}.html` and `.pdf`.
ArquivosDoRelatorio gravarRelatorio(const ResumoDaExecucao& r, const std::filesystem::path& pasta);

}  // namespace trevalo
