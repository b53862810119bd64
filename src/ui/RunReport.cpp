/*
 * Turns the summary of a run into one HTML text and saves it twice, as an HTML file and as a PDF
 * printed from the same text. Small helpers escape text, format sizes and word each step's
 * outcome; the HTML builder joins them section by section, from the header table to the messages
 * of the steps, and reads the files named in the facts to give their size and hash. The HTML file
 * is written first, and the PDF is tried only if that succeeds. A failure to write comes back as a
 * sentence in the result.
 */
#include "ui/RunReport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <map>

#include "base/LocalTime.h"
#include "base/Version.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// Run texts pass through here before they enter the markup, so a "<" in a message shows as itself.
// Apply it once: a second pass would show "&lt;" to the reader.
QString h(const std::string& s) { return q(s).toHtmlEscaped(); }
QString caminhoQt(const std::filesystem::path& p) { return QString::fromUtf8(platform::textoUtf8(p)); }

// "2,4 MB (2.516.582 bytes)".
QString tamanhoLegivel(qint64 bytes) {
    QString inteiro = QString::number(bytes);
    // Dots go in from the right, every three digits: 2516582 becomes 2516.582, then 2.516.582, and
    // the whole result is "(2,4 MB, 2.516.582 bytes)". Under 1024 bytes the rounded part is left
    // out.
    for (int i = inteiro.size() - 3; i > 0; i -= 3) inteiro.insert(i, '.');
    QString aproximado;
    if (bytes >= 1024 * 1024)
        aproximado = QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1).replace('.', ',') + " MB, ";
    else if (bytes >= 1024)
        aproximado = QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1).replace('.', ',') + " KB, ";
    return "(" + aproximado + inteiro + " bytes)";
}

// Size and SHA-256 of a file the run put on the machine, read now through the machine's drive.
QString descricaoDoArquivo(const std::string& caminhoWindows) {
    // Returns HTML, not plain text, so it must not be escaped again. A file that is missing or
    // unreadable gives a sentence instead of an exception, and the report is still made.
    try {
        QFile f(caminhoQt(platform::machine().files().native(caminhoWindows)));
        if (!f.open(QIODevice::ReadOnly)) return "o arquivo não pôde ser lido ao gravar este relatório";
        QCryptographicHash sha(QCryptographicHash::Sha256);
        if (!sha.addData(&f)) return "o arquivo não pôde ser lido ao gravar este relatório";
        return tamanhoLegivel(f.size()) + ", SHA-256 <span style=\"font-family: monospace;\">" +
               QString::fromLatin1(sha.result().toHex()) + "</span>";
    } catch (...) {
        return "o arquivo não pôde ser lido ao gravar este relatório";
    }
}

QString classe(Desfecho d) {
    // The names must match the classes in the style sheet of htmlDoRelatorio. The default covers
    // the steps done now, done before or already running.
    switch (d) {
        case Desfecho::Falhou: return "falha";
        case Desfecho::NaoExecutada: return "muted";
        default: return "ok";
    }
}

// What a tool step did, in a line of its own; other steps say it through their facts.
QString feitoDaFerramenta(const ResultadoDaEtapa& e) {
    switch (e.desfecho) {
        case Desfecho::Concluida: return "Configurado nesta execução.";
        case Desfecho::JaEmExecucao: return "Já estava em execução: nada foi alterado.";
        case Desfecho::Falhou: return "NÃO foi configurado: " + h(e.textoDaFalha);
        case Desfecho::FeitaAntes:
            return "Configurado na execução anterior, em " + h(dataLegivel(e.feitaEm)) + "; não foi executado de novo.";
        // Leaves the switch for the sentence after it, which also gives every path a return value.
        case Desfecho::NaoExecutada: break;
    }
    return "Não executada: a execução parou antes desta etapa.";
}

}  // namespace

QString nomeDoRelatorio(const ResumoDaExecucao& r) {
    QString sufixo;
    if (r.perfil == "servidor") {
        // Only ASCII letters and digits, "-" and "_" stay, so the code "AB/12" gives "AB_12" in
        // the file name.
        for (const QChar c : q(r.codigo))
            sufixo += (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' ? c : QChar('_');
        if (sufixo.isEmpty()) sufixo = "sem-codigo";
    } else {
        sufixo = "estacao";
    }
    return "Trevalo-relatorio-" + QString::fromStdString(horaLocal(r.inicio, "%Y-%m-%d-%H%M%S")) + "-" + sufixo;
}

QString htmlDoRelatorio(const ResumoDaExecucao& r) {
    // A run that stopped early is shown as a failure even if `sucesso` is set.
    const bool ok = r.terminou && r.sucesso;
    QString s;
    s += "<html><head><meta charset=\"utf-8\"><title>Relatório da execução do Trevalo</title><style>"
         "body { font-family: 'Segoe UI', Tahoma, sans-serif; font-size: 10pt; color: #1f2937; }"
         "h1 { font-size: 17pt; } h2 { font-size: 13pt; margin-top: 16px; } h3 { font-size: 11pt; }"
         "th { background-color: #eef2f7; text-align: left; }"
         ".ok { color: #1f8b4c; } .falha { color: #c5314b; } .muted { color: #5f6b7a; }"
         "</style></head><body>";
    s += "<h1>Relatório da execução do Trevalo</h1>";
    s += QString("<p class=\"%1\"><b>%2</b></p>").arg(ok ? "ok" : "falha", h(resultadoLegivel(r)));

    // `valor` goes in as it is: callers pass text already escaped.
    const auto linha = [&s](const QString& campo, const QString& valor) {
        s += "<tr><th>" + campo + "</th><td>" + valor + "</td></tr>";
    };
    const auto ou = [](const std::string& v) { return v.empty() ? QString("desconhecido") : h(v); };
    s += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">";
    linha("Data", h(dataLegivel(r.inicio)));
    linha("Duração", h(duracaoLegivel(r.duracao)));
    linha("Máquina", ou(r.maquina.computerName));
    linha("Windows", ou(r.maquina.windowsVersion) + " — idioma " + ou(r.maquina.language));
    linha("Usuário", ou(r.maquina.userName) + (r.administrador ? " (administrador)" : " (sem direitos de administrador)"));
    linha("Perfil", r.perfil == "servidor" ? "Servidor" : "Estação");
    if (r.perfil == "servidor") linha("Código do cliente", h(r.codigo));
    linha("Versão do Trevalo", h(r.versao));
    linha("Pasta do programa", h(r.pastaDoPrograma));
    linha("Log da execução", h(r.arquivoDoLog) + (r.logNaPastaAlternativa
                                                       ? " (a pasta do programa não permite gravação)"
                                                       : QString()));
    s += "</table>";

    s += "<h2>Etapas</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">"
         "<tr><th>#</th><th>Etapa</th><th>Resultado</th><th>Duração</th></tr>";
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const auto& e = r.etapas[i];
        QString resultado = h(textoDoDesfecho(e));
        if (e.desfecho == Desfecho::Falhou) resultado += ": " + h(e.textoDaFalha);
        // Such steps did not run this time, so a dash stands in place of a duration.
        const bool semDuracao = e.desfecho == Desfecho::NaoExecutada || e.desfecho == Desfecho::FeitaAntes;
        // The number is put in by itself and the texts in one arg() call: chained calls would take
        // a "%5" inside a step's name or failure text for a placeholder.
        s += QString("<tr><td>%1</td><td>%2</td><td class=\"%3\">%4</td><td>%5</td></tr>")
                 .arg(i + 1)
                 .arg(h(e.nome), classe(e.desfecho), resultado, semDuracao ? QString("—") : h(duracaoLegivel(e.duracao)));
    }
    s += "</table>";

    if (const auto verificar = oQueVerificar(r); !verificar.empty()) {
        s += "<h2>O que verificar</h2><ul>";
        for (const auto& v : verificar) s += "<li>" + h(v) + "</li>";
        s += "</ul>";
    }
    if (const auto avisos = avisosDaExecucao(r); !avisos.empty()) {
        s += "<h2>Avisos</h2><ul>";
        for (const auto& a : avisos) s += "<li>" + h(a) + "</li>";
        s += "</ul>";
    }

    s += "<h2>O que foi feito nesta máquina</h2>";
    std::map<std::string, QString> arquivos;  // each file described once
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const auto& e = r.etapas[i];
        // True when the name starts with "Configurar": renaming such a step changes what this
        // section says of it.
        const bool ferramenta = e.nome.rfind("Configurar", 0) == 0;
        // A step that ran, is no tool step and left no facts has nothing to say here. `i` still
        // counts it, so the numbers agree with the table above.
        if (e.fatos.empty() && !ferramenta && e.desfecho != Desfecho::NaoExecutada) continue;
        s += QString("<h3>%1. %2</h3><ul>").arg(i + 1).arg(h(e.nome));
        if (ferramenta || (e.fatos.empty() && e.desfecho == Desfecho::NaoExecutada)) s += "<li>" + feitoDaFerramenta(e) + "</li>";
        for (const auto& f : e.fatos) {
            s += "<li><b>" + h(f.assunto) + ":</b> " + (f.aviso ? QString("AVISO: ") : QString()) + h(f.texto);
            if (!f.arquivo.empty()) {
                // try_emplace inserts only for a path not seen yet, so a file named by two steps
                // is read and hashed once.
                auto [it, novo] = arquivos.try_emplace(f.arquivo);
                if (novo) it->second = descricaoDoArquivo(f.arquivo);
                s += "<br>" + h(f.arquivo) + " " + it->second;
            }
            s += "</li>";
        }
        s += "</ul>";
    }

    s += "<h2>Mensagens de cada etapa</h2>";
    for (std::size_t i = 0; i < r.etapas.size(); ++i) {
        const auto& e = r.etapas[i];
        if (e.desfecho == Desfecho::NaoExecutada) continue;
        s += QString("<h3>%1. %2 — <span class=\"%3\">%4</span>%5</h3>")
                 .arg(i + 1)
                 .arg(h(e.nome), classe(e.desfecho), h(textoDoDesfecho(e)),
                      e.desfecho == Desfecho::FeitaAntes ? QString() : " (" + h(duracaoLegivel(e.duracao)) + ")");
        if (e.desfecho == Desfecho::Falhou) s += "<p class=\"falha\"><b>" + h(e.textoDaFalha) + "</b></p>";
        if (e.mensagens.empty()) continue;
        s += "<ul>";
        // Escaping comes first; the other way round the inserted "<br>" would itself be escaped.
        for (const auto& m : e.mensagens) s += "<li>" + h(m).replace("\n", "<br>") + "</li>";
        s += "</ul>";
    }
    s += QString("<p class=\"muted\">Gerado por %1.</p></body></html>").arg(h(TITULO_PROGRAMA));
    return s;
}

ArquivosDoRelatorio gravarRelatorio(const ResumoDaExecucao& r, const std::filesystem::path& pasta) {
    ArquivosDoRelatorio saida;
    const QString nome = nomeDoRelatorio(r);
    saida.html = caminhoQt(pasta / platform::caminhoUtf8((nome + ".html").toStdString()));
    saida.pdf = caminhoQt(pasta / platform::caminhoUtf8((nome + ".pdf").toStdString()));
    const QString html = htmlDoRelatorio(r);

    QSaveFile arquivo(saida.html);
    // The three calls depend on this order: nothing appears under the final name until commit(),
    // and a failure here skips the PDF.
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(html.toUtf8()) < 0 || !arquivo.commit()) {
        saida.erro = "Não foi possível gravar o relatório " + saida.html + ": " + arquivo.errorString();
        return saida;
    }

    {
        // The inner block destroys the writer, and so closes the file, before its size is looked
        // at below.
        QPdfWriter pdf(saida.pdf);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle("Relatório da execução do Trevalo");
        pdf.setCreator(TITULO_PROGRAMA);
        QTextDocument documento;
        documento.setHtml(html);
        documento.print(&pdf);
    }
    // print() returns no status, so a missing or empty file is taken as the failure. The HTML file
    // stays in place.
    if (!QFile::exists(saida.pdf) || QFile(saida.pdf).size() == 0)
        saida.erro = "Não foi possível gravar o relatório " + saida.pdf + ": confira se a pasta permite gravação.";
    return saida;
}

}  // namespace trevalo
