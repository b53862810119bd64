// Portable.
#include "automation/StartRefusal.h"

#include "platform/FileInUse.h"

namespace trevalo {

namespace {

// "\\servidor\Atualiza" of a UNC path; empty for a local one.
std::string compartilhamentoDe(const std::string& caminho) {
    // The size test keeps the two index reads in range and turns a bare "\\" into no share. Only
    // backslashes count, so "//servidor/x" is treated as local.
    if (caminho.size() < 3 || caminho[0] != '\\' || caminho[1] != '\\') return {};
    const auto fimDoHost = caminho.find('\\', 2);
    // The search starts at 2 to step over the leading pair. In "\\servidor\Atualiza\a.exe" it
    // finds the separator at 10; a path with nothing after the host is returned whole.
    if (fimDoHost == std::string::npos) return caminho;
    // Continuing the example, the next separator is at 19, and the first 19 characters are
    // "\\servidor\Atualiza". When the path ends at the share the result is npos, and substr then
    // keeps everything.
    const auto fimDoCompartilhamento = caminho.find('\\', fimDoHost + 1);
    return caminho.substr(0, fimDoCompartilhamento);
}

// Gives a lower-case clause without a final period, because the caller puts it after a colon and
// closes the sentence. A new case must keep that form, even when it holds several sentences.
std::string causa(const std::string& caminho, unsigned long codigo) {
    const std::string compartilhamento = compartilhamentoDe(caminho);
    // Network codes can also come for a path without a UNC prefix, such as one on a mapped drive,
    // so a generic phrase stands in where no share can be named.
    const std::string pastaDaRede = compartilhamento.empty() ? "a pasta da rede" : compartilhamento;
    switch (codigo) {
        case 2:
            return "o arquivo não foi encontrado. Confira se o programa está nesse caminho (ele pode ter sido "
                   "removido pelo antivírus: verifique a quarentena)";
        case 3:
            return "a pasta do arquivo não foi encontrada. Confira se o programa está nesse caminho";
        case 5:
            return "acesso negado. Confira se o Trevalo foi executado como administrador, as permissões do arquivo e "
                   "se um antivírus ou uma política do Windows (AppLocker, Controle de Aplicativos) não bloqueia o "
                   "programa";
        case 53:
            return "o caminho de rede não foi encontrado: o computador não respondeu ou não compartilha essa pasta. "
                   "Confira se ele está ligado e na mesma rede, se o firewall dele permite o compartilhamento de "
                   "arquivos e se " + pastaDaRede + " abre no Explorador de Arquivos";
        case 64:
            return "a conexão com o computador da rede caiu. Confira a rede e execute o Trevalo novamente";
        case 67:
            // Unlike 53, where the computer itself did not answer, here the share is what was not
            // found, so the advice is about the share alone.
            return "o compartilhamento não foi encontrado nesse computador. Confira se " + pastaDaRede +
                   " existe e está compartilhada";
        // Both codes get the same advice, since the remedy for a refused user or password is the
        // same.
        case 86:
        case 1326:
            return "o computador da rede recusou o usuário ou a senha desta máquina. Abra " + pastaDaRede +
                   " no Explorador de Arquivos, entre com um usuário e senha daquele computador e marque \"Lembrar "
                   "minhas credenciais\"; ou crie nele um usuário com o mesmo nome e a mesma senha do usuário desta "
                   "máquina";
        case 1327:
            return "o computador da rede recusou a conta: uma conta sem senha não acessa pastas da rede. Use uma "
                   "conta com senha para acessar " + pastaDaRede;
        case 1219:
            return "esta máquina já está conectada a esse computador com outro usuário. Desconecte as unidades "
                   "mapeadas dele (net use) e execute o Trevalo novamente";
        case 225:
            return "o antivírus bloqueou o programa, considerando-o uma ameaça. Verifique a quarentena do antivírus "
                   "e inclua a pasta C:\\Reruzire nas exceções dele";
        case 226:
            return "o antivírus removeu o arquivo. Verifique a quarentena do antivírus e inclua a pasta C:\\Reruzire "
                   "nas exceções dele";
        case 193:
            return "o arquivo não é um programa válido para este Windows (pode estar incompleto ou corrompido). "
                   "Apague-o e execute o Trevalo novamente para obtê-lo de novo";
        case 1260:
            return "uma política do Windows (Restrição de Software ou AppLocker) impede a execução do programa. Peça "
                   "ao administrador da rede que o libere";
        case 740:
            return "o programa precisa de direitos de administrador. Execute o Trevalo como administrador";
        case 1223:
            return "o início foi cancelado (o pedido de permissão do Windows foi recusado). Execute novamente e "
                   "aceite o pedido";
        case 1155:
            return "nenhum programa do Windows abre esse tipo de arquivo. Confira o caminho do programa";
        default:
            // Codes without a case of their own end here; the number still reaches the technician
            // through the caller's message.
            return "o Windows recusou iniciá-lo. Confira o caminho, as permissões do arquivo e se um antivírus não o "
                   "bloqueou";
    }
}

}  // namespace

// Chooses between two endings. For code 2 the result reads "Não foi possível iniciar '…' (código
// 2): o arquivo não foi encontrado. …", with the period added at the end.
std::string textoDaRecusaDeInicio(const std::string& caminho, unsigned long codigo) {
    // Tested before causa, so codes of a file in use never reach its switch. This branch ends the
    // sentence after the code and appends causaDoArquivoEmUso as it comes, adding no period.
    if (platform::ehArquivoEmUso(codigo))
        return "Não foi possível iniciar '" + caminho + "' (código " + std::to_string(codigo) + "). " +
               platform::causaDoArquivoEmUso(caminho);
    return "Não foi possível iniciar '" + caminho + "' (código " + std::to_string(codigo) + "): " +
           causa(caminho, codigo) + ".";
}

}  // namespace trevalo
