// Portable.
#include "system/DismCodes.h"

#include <cstdio>

namespace trevalo {

namespace {

// Turns the exit code of a DISM run that was enabling .NET Framework 3.5 into text a technician
// can act on: the code in hex, its meaning and what to do. Known codes come from a table whose
// advice may hold a mark, replaced by this shared phrase about using a Windows medium; other codes
// get general advice that points to DISM's log. A DISM that was stopped before finishing has no
// code to explain and gets its own text. Both public functions take into account whether a source
// folder was already configured, so as not to suggest what was already done.
constexpr const char* USE_A_MIDIA =
    "indique em DOTNET_ORIGEM, no Trevalo.ini, a pasta sources\\sxs de uma mídia desta mesma versão do Windows (o "
    "DVD, a ISO montada ou uma cópia dela na rede)";

struct Conhecido {
    // As DISM returned it, unsigned: either a full 0x8... code or a plain Windows error number
    // such as 740.
    std::uint32_t codigo;
    const char* significado;
    // May contain "{midia}" once, where USE_A_MIDIA goes; the words around it must read as one
    // sentence with that phrase.
    const char* oQueFazer;
};

// The codes that enabling .NET Framework 3.5 meets in offices.
const Conhecido CONHECIDOS[] = {
    {0x800F081Fu, "os arquivos de origem do .NET Framework 3.5 não foram encontrados",
     "Para não depender do Windows Update, {midia}; ou libere o acesso desta máquina ao Windows Update."},
    {0x800F0954u, "o Windows busca os recursos opcionais num servidor WSUS da rede, que não os tem",
     "Para não depender do WSUS, {midia}; ou peça ao administrador da rede que permita baixar recursos opcionais "
     "direto do Windows Update (política \"Especificar configurações para instalação de componente opcional e "
     "reparo de componente\")."},
    {0x800F0906u, "os arquivos do .NET Framework 3.5 não puderam ser baixados do Windows Update",
     "Confira a conexão desta máquina com a internet e o proxy; ou, para não depender deles, {midia}."},
    {0x800F0907u, "uma política de grupo impede que o Windows baixe os arquivos do Windows Update",
     "Para não depender do Windows Update, {midia}; ou peça ao administrador da rede que altere a política "
     "\"Especificar configurações para instalação de componente opcional e reparo de componente\"."},
    {0x800F0922u, "o Windows não conseguiu concluir a instalação do recurso",
     "Reinicie o Windows, deixe terminar as atualizações pendentes e execute o Trevalo novamente; se persistir, "
     "{midia}."},
    {0x800F0950u, "a instalação do .NET Framework 3.5 falhou (comum quando há um pacote de idioma instalado)",
     "Para instalar a partir da mídia, {midia}."},
    {0x800F080Cu, "esta edição do Windows não tem o recurso NetFx3",
     "Confira a edição do Windows desta máquina: o .NET Framework 3.5 precisa de uma edição que o ofereça."},
    {0x80070422u, "o serviço Windows Update está desativado",
     "Ative o serviço Windows Update (services.msc, tipo de inicialização Manual) e execute o Trevalo novamente; "
     "ou, para não depender dele, {midia}."},
    {0x8024402Cu, "o nome do servidor do Windows Update não pôde ser resolvido",
     "Confira o DNS e o proxy desta máquina; ou, para não depender do Windows Update, {midia}."},
    {0x800705B4u, "o Windows Update não respondeu a tempo",
     "Confira a conexão desta máquina com a internet e o proxy; ou, para não depender do Windows Update, {midia}."},
    {0x80070005u, "acesso negado", "Execute o Trevalo como administrador."},
    {740u, "o DISM precisa de direitos de administrador", "Execute o Trevalo como administrador."},
    {87u, "o DISM não aceitou uma das opções",
     "Confira o valor de DOTNET_ORIGEM no Trevalo.ini: uma pasta, sem aspas."},
};

// Replaces the first mark only, so a second one in the same text would reach the technician as it
// is. Text without a mark comes back unchanged.
std::string comMidia(const char* texto) {
    std::string s = texto;
    const std::string marca = "{midia}";
    if (const auto p = s.find(marca); p != std::string::npos) s.replace(p, marca.size(), USE_A_MIDIA);
    return s;
}

}  // namespace

CodigoDoDism explicarCodigoDoDism(std::uint32_t codigo, bool comOrigem) {
    // Ten characters and the terminator fit. Small codes are padded with zeros: 740 becomes
    // "0x000002E4".
    char hexa[16];
    std::snprintf(hexa, sizeof hexa, "0x%08X", static_cast<unsigned>(codigo));
    // Has to come before the table, which holds the same code with the advice to set
    // DOTNET_ORIGEM. Here that folder was already given, so the folder itself is what needs
    // checking.
    if (codigo == 0x800F081Fu && comOrigem)
        return {hexa, "os arquivos do .NET Framework 3.5 não foram encontrados na pasta de DOTNET_ORIGEM",
                "Confira se DOTNET_ORIGEM, no Trevalo.ini, é a pasta sources\\sxs de uma mídia desta mesma versão do "
                "Windows (a versão e a edição da mídia devem ser as desta máquina) e se esta máquina a alcança."};
    // The first match wins, so a code listed twice would only ever show its first entry.
    for (const auto& c : CONHECIDOS)
        if (c.codigo == codigo) return {hexa, c.significado, comMidia(c.oQueFazer)};
    // The empty meaning tells the caller that the code is not in the table; the hex form and the
    // advice are still filled in.
    return {hexa, {},
            "Procure o código no log do DISM, C:\\Windows\\Logs\\DISM\\dism.log; se o Windows Update for o problema, " +
                std::string(USE_A_MIDIA) + "."};
}

std::string oQueFazerQuandoODismParou(bool comOrigem) {
    // Starts with a space because it is appended straight after the full stop of either text
    // below.
    const std::string reinicio =
        " Reinicie o Windows antes de executar o Trevalo novamente: o DISM foi encerrado no meio do trabalho.";
    // With a source folder in use, that folder is the first thing to check; without one, the
    // likely cause is the wait for Windows Update, and the advice is to use a medium instead.
    if (comOrigem)
        return "Confira se esta máquina alcança a pasta de DOTNET_ORIGEM, no Trevalo.ini, e se ela é a pasta "
               "sources\\sxs de uma mídia desta mesma versão do Windows." + reinicio;
    return "O DISM costuma parar assim à espera do Windows Update (um servidor WSUS, um proxy, a falta de internet): "
           "para não depender dele, " + std::string(USE_A_MIDIA) + "." + reinicio;
}

}  // namespace trevalo
