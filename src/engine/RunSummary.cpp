// Portable.
#include "engine/RunSummary.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "base/LocalTime.h"
#include "base/Text.h"

namespace trevalo {

namespace {

// Turns step results and messages into Portuguese text for people: outcomes, durations, run log
// entries and advice on what to check. A step's messages are first reduced to an outcome and, on
// failure, one representative text. The log entries and the summary are then composed from those
// results with shared formatting helpers. The advice is chosen by searching the failure text and
// the step name for known fragments, so rewording a step's message or renaming a step can change
// which advice appears. The functions share no mutable state.
constexpr std::string_view JA_EM_EXECUCAO = "já está em execução. Prosseguindo para a próxima etapa.";
// How the steps' failure lines begin.
constexpr std::array<std::string_view, 5> INICIOS_DE_FALHA = {"Não foi possível", "Erro", "Falha", "Houve um erro",
                                                              "Ocorreu um erro"};

// substr stops at the end of a shorter text, which then simply compares unequal.
bool comecaCom(std::string_view texto, std::string_view inicio) { return texto.substr(0, inicio.size()) == inicio; }

// Only the beginning counts, and case matters: "Erro ao abrir" is a failure line, "Houve erro" is
// not.
bool ehFalha(const std::string& texto) {
    for (const auto inicio : INICIOS_DE_FALHA)
        if (comecaCom(texto, inicio)) return true;
    return false;
}

std::string ouDesconhecido(const std::string& s) { return s.empty() ? "desconhecido" : s; }

std::string nomeDoPerfil(const std::string& perfil) { return perfil == "servidor" ? "Servidor" : "Estação"; }

// The code of a Windows call's failure in a step's text ("CreateDirectoryW falhou com o código
// 183: ..."), when there is one.
std::optional<unsigned long> codigoDaChamada(std::string_view texto) {
    // In "CreateDirectoryW falhou com o código 183: ..." the search lands on the marker and the
    // loop builds 1, 18, 183, stopping at the colon.
    constexpr std::string_view marca = "falhou com o código ";
    const auto p = texto.find(marca);
    if (p == std::string_view::npos) return std::nullopt;
    unsigned long codigo = 0;
    std::size_t i = p + marca.size(), digitos = 0;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9' && digitos < 10; ++i, ++digitos)
        codigo = codigo * 10 + static_cast<unsigned long>(texto[i] - '0');
    // A marker with no digit after it is no code, which keeps it apart from a real code 0.
    if (digitos == 0) return std::nullopt;
    return codigo;
}

}  // namespace

// A failed step is a failure even if it also logged that the tool was running. That phrase counts
// only in a logged line, not a status, and only at its end.
Desfecho desfechoDaEtapa(bool ok, const std::vector<MensagemDaEtapa>& mensagens) {
    if (!ok) return Desfecho::Falhou;
    for (const auto& m : mensagens)
        if (!m.status && m.texto.ends_with(JA_EM_EXECUCAO)) return Desfecho::JaEmExecucao;
    return Desfecho::Concluida;
}

// Each search goes from the newest message to the oldest, and the logged lines are exhausted
// before statuses are tried: an older logged failure wins over a newer failing status.
std::string textoDaFalhaDaEtapa(const std::vector<MensagemDaEtapa>& mensagens) {
    // A logged failure line carries the failure's own text ({e}); a status alone is the only
    // trace of some failures (the 530 of a wrong FTP password).
    for (const bool status : {false, true})
        for (auto m = mensagens.rbegin(); m != mensagens.rend(); ++m)
            if (m->status == status && ehFalha(m->texto)) return m->texto;
    // With no failure line of either kind, the last logged line that has text stands in, and the
    // fixed sentence after it keeps the result from being empty.
    for (auto m = mensagens.rbegin(); m != mensagens.rend(); ++m)
        if (!m->status && !m->texto.empty()) return m->texto;
    return "A etapa terminou sem ser concluída e não informou o motivo.";
}

std::string textoDoDesfecho(Desfecho d) {
    switch (d) {
        case Desfecho::Concluida: return "concluída";
        case Desfecho::JaEmExecucao: return "concluída sem alterações (a ferramenta já estava em execução)";
        case Desfecho::Falhou: return "falhou";
        case Desfecho::FeitaAntes: return "concluída na execução anterior";
        case Desfecho::NaoExecutada: break;
    }
    return "não executada";
}

std::string textoDoDesfecho(const ResultadoDaEtapa& e) {
    // A default time point means that the date of the earlier run is not known, so no date is
    // added.
    if (e.desfecho != Desfecho::FeitaAntes || e.feitaEm == std::chrono::system_clock::time_point{})
        return textoDoDesfecho(e.desfecho);
    return textoDoDesfecho(e.desfecho) + ", em " + dataLegivel(e.feitaEm);
}

std::string duracaoLegivel(double segundos) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(segundos >= 0)) segundos = 0;
    char buf[48];
    if (segundos < 60) {
        std::snprintf(buf, sizeof buf, "%.1f s", segundos);
        std::string s = buf;
        // Portuguese writes the decimal mark as a comma: 12.34 becomes "12,3 s".
        for (char& c : s)
            if (c == '.') c = ',';
        return s;
    }
    // Rounding comes before the split into units, so a part cannot show 60: 125.4 gives "2 min 05
    // s", and 3599.6 rounds to 3600 and gives "1 h 00 min".
    const long long total = std::llround(segundos);
    if (total < 3600)
        std::snprintf(buf, sizeof buf, "%lld min %02lld s", total / 60, total % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld h %02lld min", total / 3600, (total % 3600) / 60);
    return buf;
}

std::string dataLegivel(std::chrono::system_clock::time_point instante) {
    return horaLocal(instante, "%d/%m/%Y %H:%M:%S");
}

std::string resultadoLegivel(const ResumoDaExecucao& r) {
    // Tested first, so an interrupted run is told as such whatever its success flag holds.
    if (!r.terminou) return "Execução interrompida antes do fim.";
    return r.sucesso ? "Concluído com sucesso." : "Execução finalizada com falha: " + r.resumo;
}

// The number is shown as given, and the caller passes it 1-based. A step that did not run, or was
// done in the earlier run, gets no duration because it took no time in this one.
std::string linhaDaEtapa(const ResultadoDaEtapa& e, std::size_t idx) {
    std::string linha = std::to_string(idx) + ". " + e.nome + " — " + textoDoDesfecho(e);
    if (e.desfecho != Desfecho::NaoExecutada && e.desfecho != Desfecho::FeitaAntes)
        linha += " (" + duracaoLegivel(e.duracao) + ")";
    if (e.desfecho == Desfecho::Falhou) linha += ": " + e.textoDaFalha;
    return linha;
}

// Builds a single line with parts separated by " | ". Facts the machine could not give read
// "desconhecido", while an empty client code reads "nenhum", since a run can do without one.
std::string entradaDeInicio(const ResumoDaExecucao& r) {
    std::string s = "INICIO_EXECUCAO: Trevalo v" + r.versao;
    s += " | commit: " + ouDesconhecido(r.commit);
    s += " | data: " + dataLegivel(r.inicio);
    s += " | máquina: " + ouDesconhecido(r.maquina.computerName);
    s += " | Windows: " + ouDesconhecido(r.maquina.windowsVersion);
    s += " | idioma: " + ouDesconhecido(r.maquina.language);
    s += " | usuário: " + ouDesconhecido(r.maquina.userName) +
         (r.administrador ? " (administrador)" : " (sem direitos de administrador)");
    s += " | perfil: " + nomeDoPerfil(r.perfil);
    s += " | código do cliente: " + (r.codigo.empty() ? std::string("nenhum") : r.codigo);
    s += " | pasta do programa: " + r.pastaDoPrograma;
    s += " | log: " + r.arquivoDoLog;
    if (r.logNaPastaAlternativa) s += " (a pasta do programa não permite gravação)";
    return s;
}

std::string entradaDeFimDeEtapa(const ResultadoDaEtapa& e, std::size_t idx, std::size_t total) {
    std::string s = "FIM_ETAPA: " + std::to_string(idx) + "/" + std::to_string(total) + " " + e.nome + " | " +
                    textoDoDesfecho(e);
    if (e.desfecho == Desfecho::Falhou) s += ": " + e.textoDaFalha;
    // The duration closes the entry for every outcome, after the failure text, unlike in the
    // summary's lines.
    s += " | duração: " + duracaoLegivel(e.duracao);
    return s;
}

std::string entradaDeResumo(const ResumoDaExecucao& r) {
    std::string s = "RESUMO_EXECUCAO: " + resultadoLegivel(r) + " | duração total: " + duracaoLegivel(r.duracao);
    // The line breaks stay inside one string, so the summary can be logged as a single entry under
    // one timestamp, its steps indented and numbered from 1.
    for (std::size_t i = 0; i < r.etapas.size(); ++i) s += "\n  " + linhaDaEtapa(r.etapas[i], i + 1);
    return s;
}

// Warnings keep the order of the steps and, within a step, the order in which they were noted.
std::vector<std::string> avisosDaExecucao(const ResumoDaExecucao& r) {
    std::vector<std::string> v;
    for (const auto& e : r.etapas)
        for (const auto& f : e.fatos)
            if (f.aviso) v.push_back(f.texto);
    return v;
}

// What a step noted as NOT done though the step went on (.NET Framework 3.5 that DISM could not
// enable, a database left packed): each such fact with its own text, which says what to do.
std::vector<std::string> fatosDoQueNaoFoiFeito(const ResumoDaExecucao& r) {
    std::vector<std::string> v;
    // The capitalised "NÃO " at the start of the text is the only mark of such a fact; other
    // wording or case leaves it out of the advice.
    for (const auto& e : r.etapas)
        for (const auto& f : e.fatos)
            if (comecaCom(f.texto, "NÃO ")) v.push_back(f.assunto + ": " + f.texto);
    return v;
}

// A successful run yields only what was left undone, and an empty list when nothing was. A failed
// one yields advice on the failing step, then those undone facts, then the pointer to the log.
std::vector<std::string> oQueVerificar(const ResumoDaExecucao& r) {
    std::vector<std::string> naoFeito = fatosDoQueNaoFoiFeito(r);
    if (r.terminou && r.sucesso) {
        if (!naoFeito.empty()) naoFeito.push_back("O log da execução (" + r.arquivoDoLog + ") tem o detalhe de cada etapa.");
        return naoFeito;
    }
    // The loop does not stop at the first match, so with several failed steps the advice is about
    // the last one.
    const ResultadoDaEtapa* falha = nullptr;
    for (const auto& e : r.etapas)
        if (e.desfecho == Desfecho::Falhou) falha = &e;
    std::vector<std::string> v;
    if (!falha) {
        v.push_back("A execução parou fora das etapas: veja no log (Trevalo.LOG) o texto do erro.");
        return v;
    }
    // The text is case-folded once, so the fragments searched for below are written in lower case;
    // one with a capital would not match.
    const std::string t = dobrarCaixa(falha->textoDaFalha);
    const auto contem = [&t](std::string_view s) { return t.find(s) != std::string::npos; };
    const std::string& nome = falha->nome;
    // Steps are recognised by their exact display name; under another name this one would fall to
    // the general advice at the end.
    const bool banco = nome == "Baixar arquivo de Banco de Dados";
    const std::string rede =
        "Confira a conexão desta máquina com a internet, o proxy e o firewall (o antivírus também pode bloquear).";

    // What this machine refused comes first: whichever step met it, neither the network nor a
    // server is at fault. A Windows call's failure is told by its code, which reads the same in
    // every language.
    const auto codigo = codigoDaChamada(falha->textoDaFalha);
    const std::string pasta = banco ? "C:\\Reruzire\\Dados" : "C:\\Reruzire\\Atualiza";
    // The code alone is not enough: the text must also name the directory call, because the advice
    // is about a file standing where the folder should be.
    if (codigo && (*codigo == 183 || *codigo == 80) && contem("createdirectory")) {
        v.push_back("Um arquivo ocupa o lugar da pasta " + pasta +
                    " (ou da pasta C:\\Reruzire): renomeie ou remova esse arquivo e execute o Trevalo novamente.");
    } else if (codigo && *codigo == 5 && !contem("compartilhar")) {
        // Texts about sharing are kept out of this case even with code 5, so that the installation
        // download step can give its own advice about the share.
        v.push_back("O Windows negou o acesso (código 5): confira se o Trevalo foi executado como administrador e se um "
                    "antivírus não está bloqueando o que esta etapa usa.");
    } else if (banco) {
        // The first match wins, so specific phrases come before looser ones: "550" and "450" are
        // searched anywhere in the text and could appear in a message that an earlier case
        // explains better.
        if (contem("não está vazio")) {
            v.push_back("Avalie o conteúdo de C:\\Reruzire\\Dados: o banco só é baixado para uma pasta vazia. Guarde o "
                        "que houver nela em outro lugar antes de executar o Trevalo novamente.");
        } else if (contem("autenticação") || contem("530")) {
            v.push_back("Confira a conta do FTP da Solvena: FTP_DEFAULT_USER e FTP_DEFAULT_PASS no Trevalo.ini, ou as "
                        "variáveis TREVALO_FTP_USER e TREVALO_FTP_PASS.");
        } else if (contem("nenhum arquivo de banco")) {
            // The client's folder was found: the code is right and the server answered.
            v.push_back("A pasta do cliente existe no FTP da Solvena, mas não tem arquivo de banco (.zip, .rar, .7z ou "
                        ".vrb): confirme com a Solvena que o banco deste cliente foi publicado.");
        } else if (contem("não encontrad") || contem("código do cliente") || contem("550") || contem("450")) {
            v.push_back("Confira o código do cliente informado e se o banco de dados dele foi publicado no FTP da "
                        "Solvena (pasta clientes/temporario/{código}).");
        } else if (contem("não serve como nome de arquivo")) {
            v.push_back("O nome do arquivo de banco no FTP não serve como nome de arquivo no Windows: peça à Solvena "
                        "que o publique com outro nome.");
        } else {
            v.push_back(rede);
            v.push_back("Confira o endereço do servidor FTP (FTP_HOST no Trevalo.ini).");
        }
    } else if (nome == "Baixar arquivos de Instalação e Atualização") {
        // A share that points elsewhere is tested before the general sharing failure, so a text
        // with both fragments gets the advice to correct the share.
        if (contem("aponta para")) {
            v.push_back("Corrija ou remova o compartilhamento 'Atualiza' desta máquina (compmgmt.msc, Pastas "
                        "compartilhadas): ele aponta para outra pasta.");
        } else if (contem("compartilhar")) {
            v.push_back("Confira se o Trevalo foi executado como administrador e se o serviço Servidor (compartilhamento "
                        "de arquivos) do Windows está ativo.");
        } else if (contem("nenhuma pasta de versão")) {
            v.push_back("O servidor de downloads respondeu, mas sem nenhuma versão na listagem de instalação: confira o "
                        "endereço dele (DOWNLOAD_HOST no Trevalo.ini) e, se estiver certo, fale com a Solvena.");
        } else if (contem("não foi possível gravar o arquivo")) {
            v.push_back("O arquivo baixado não pôde ser gravado em C:\\Reruzire\\Atualiza: confira o espaço livre em "
                        "C: e se um antivírus não está retendo o arquivo.");
        } else {
            // No known fragment matched, so the network and the server address remain as the
            // likely places to look.
            v.push_back(rede);
            v.push_back("Confira o endereço do servidor de downloads (DOWNLOAD_HOST no Trevalo.ini).");
        }
    } else if (comecaCom(nome, "Instalar") || comecaCom(nome, "Atualizar")) {
        v.push_back("Confira se o instalador (Instala.exe) e a atualização estão em C:\\Reruzire\\Atualiza, ou na pasta "
                    "Atualiza compartilhada pelo servidor, e se nenhuma janela do instalador ficou aberta.");
        // These two add to the installer advice instead of replacing it, so one failure can give
        // up to three lines here.
        if (contem(".net")) v.push_back("Confira se o .NET Framework 3.5 pode ser ativado nesta máquina (Recursos do Windows).");
        if (contem("rede") || contem("baix")) v.push_back(rede);
    } else {
        // Every remaining step is taken to drive a tool of the installed system, hence advice on
        // the installation and on windows left open.
        v.push_back("Confira se o sistema Solvena foi instalado e atualizado e se a ferramenta desta etapa abre quando "
                    "executada manualmente; feche as janelas dela que ficaram abertas antes de executar o Trevalo "
                    "novamente.");
    }
    // Separate from the cases above, so the disk advice can follow any of them. The code is tested
    // for presence before it is read.
    if (contem("espaço") || contem("space") || (codigo && *codigo == 112)) v.push_back("Confira o espaço livre no disco C:.");
    v.insert(v.end(), naoFeito.begin(), naoFeito.end());
    v.push_back("O log da execução (" + r.arquivoDoLog + ") tem o detalhe de cada etapa.");
    return v;
}

}  // namespace trevalo
