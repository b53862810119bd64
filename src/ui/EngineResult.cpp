/*
 * Leaves a finished run's result as JSON in the given folder, then copies the log, both reports
 * and that JSON to a shared folder if one is set. The JSON is written first because its path, or
 * an empty one after a failure, joins the list of files to copy. The two steps fail separately: a
 * failed write still lets the other files be copied, and a failed copy changes nothing in the
 * returned path.
 */
#include "ui/EngineResult.h"

#include <QSaveFile>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/Errors.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

namespace {

// A machine's name as one folder of the results share: nothing that could climb out of it.
std::string pastaDaMaquina(const std::string& nome) {
    // Works byte by byte: "Loja.01" becomes "Loja_01" and ".." becomes "__". The cast matters,
    // since isalnum is undefined for a negative char.
    std::string r;
    for (const char c : nome)
        r += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return r.empty() ? std::string("maquina") : r;
}

void copiarParaAPastaDeResultados(const std::string& maquina, const std::vector<std::string>& arquivos) {
    const std::string raiz = settings().PASTA_RESULTADOS;
    if (raiz.empty()) return;
    const std::string destino = raiz + (raiz.back() == '\\' || raiz.back() == '/' ? "" : "\\") + pastaDaMaquina(maquina);
    try {
        auto& sistema = platform::machine().files();
        sistema.createDirectories(destino);
        for (const auto& arquivo : arquivos) {
            // A result that could not be written comes as an empty path and is passed over.
            if (arquivo.empty()) continue;
            const std::filesystem::path origem = platform::caminhoUtf8(arquivo);
            const std::string nome = platform::textoUtf8(origem.filename());
            std::error_code ec;
            std::filesystem::copy_file(origem, sistema.native(destino + "\\" + nome),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            // The first failure ends the loop: files copied before it stay, later ones are not
            // tried.
            if (ec) throw std::runtime_error(nome + ": " + ec.message());
        }
        _debug_log("RESULTADOS: log, relatório e resultado copiados para " + destino);
    } catch (...) {
        _debug_log("RESULTADOS: não foi possível copiar o log, o relatório e o resultado para " + destino + " (" +
                   textoDaFalha(std::current_exception()) +
                   "). A execução não é afetada; confira o caminho e a permissão de gravação na pasta PASTA_RESULTADOS.");
    }
}

}  // namespace

QString gravarResultadoParaOMotor(const ResumoDaExecucao& r, const ResultadoParaOMotor& m,
                                  const std::filesystem::path& pasta) {
    const std::filesystem::path caminho = pasta / ARQUIVO_DE_RESULTADO;
    const QString nome = QString::fromStdString(platform::textoUtf8(caminho));
    const std::string json = resultadoEmJson(r, m);
    QSaveFile arquivo(nome);
    QString gravado;
    // The conditions run in order: after a short write commit() is not reached, and QSaveFile
    // drops its temporary file, leaving an earlier result untouched.
    if (arquivo.open(QIODevice::WriteOnly) &&
        arquivo.write(json.data(), static_cast<qint64>(json.size())) == static_cast<qint64>(json.size()) &&
        arquivo.commit()) {
        gravado = nome;
        _debug_log("RESULTADO: " + m.resultado + " | código de saída " + std::to_string(m.codigoSaida) + " | " +
                   nome.toStdString());
    } else {
        _debug_log("RESULTADO: não foi possível gravar " + nome.toStdString() + " (" +
                   arquivo.errorString().toStdString() + ").");
    }
    copiarParaAPastaDeResultados(r.maquina.computerName,
                                 {m.log, m.relatorioHtml, m.relatorioPdf, gravado.toStdString()});
    return gravado;
}

}  // namespace trevalo
