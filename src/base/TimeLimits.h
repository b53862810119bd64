// Portable. Every wait that would otherwise have no end gets its bound here, in seconds. A wait
// that reaches its bound fails its step by the step's ordinary failure path, with a text such
// as "Janela 'Aviso' não apareceu dentro do tempo limite.".
#pragma once

namespace trevalo::limites {

// A program's window, or a dialog of it, to come to the foreground.
inline constexpr double JANELA_APARECER = 10 * 60;
// An installer to reach its last page, an update to finish.
inline constexpr double INSTALACAO_CONCLUIR = 60 * 60;
inline constexpr double ATUALIZACAO_CONCLUIR = 60 * 60;
// DISM enabling .NET Framework 3.5. From Windows Update it takes minutes, and a DISM that seems
// stuck at one percentage for a quarter of an hour often finishes; one that waits on an update
// server it cannot reach (WSUS, a proxy, no internet) never does. Past this it is ended.
inline constexpr double DISM_CONCLUIR = 90 * 60;
// A button that the program enables when its own work is done.
inline constexpr double BOTAO_HABILITAR = 10 * 60;
// No window in front: between one window closing and the next coming up, Windows has no
// foreground window for a moment. An operation on the foreground window (a click, a key) waits
// this long for one before it fails.
inline constexpr double PRIMEIRO_PLANO_VAGO = 10;
// A click on a control that its window does not have yet (a page still being built after the
// click that brought it up; on a loaded machine that takes longer than the script's pause) waits
// this long for it, looking every CONTROLE_AUSENTE_PASSO seconds, before it fails.
inline constexpr double CONTROLE_AUSENTE = 10;
inline constexpr double CONTROLE_AUSENTE_PASSO = 0.1;
// A transfer (HTTPS or FTP) that moves no byte for this long fails as a network failure.
inline constexpr double TRANSFERENCIA_PARADA = 5 * 60;

// Windows' automatic proxy configuration (WPAD's discovery, a PAC script's download and run)
// answers within this, or the fixed proxy settings are taken.
inline constexpr double CONFIGURACAO_AUTOMATICA_DE_PROXY = 20;

// A file that another program holds open (an antivirus examines every new file, for seconds or
// tens of seconds): renaming, opening and launching it are tried again until this bound.
inline constexpr double ARQUIVO_EM_USO = 60;

// The checks made before a run. Each wait on a server (a connection, a reply, a listing) ends
// within VERIFICACAO_ESPERA; the sweep of the local network takes no new address after
// VERIFICACAO_VARREDURA; and every wait stops VERIFICACAO_TOTAL after the checks began, what is
// left being told as not checked. The technician may start at any time, and starting ends the
// checks: each wait looks every VERIFICACAO_PASSO seconds whether it must stop.
inline constexpr double VERIFICACAO_ESPERA = 15;
inline constexpr double VERIFICACAO_VARREDURA = 30;
inline constexpr double VERIFICACAO_TOTAL = 90;
inline constexpr double VERIFICACAO_PASSO = 0.1;
// Closing the window ends the checks. A name lookup of the sweep cannot be cut short: when the
// checks have not ended this long after the close, the process ends without waiting for them.
inline constexpr double VERIFICACAO_ENCERRAMENTO = 1;

// What one simulated desktop operation costs in virtual time.
inline constexpr double OPERACAO_SIMULADA = 0.002;

}  // namespace trevalo::limites

namespace trevalo {

// The stall bound of the transfers (HTTPS and FTP) in seconds, TRANSFERENCIA_PARADA unless set;
// tests shorten it to see it work in real time.
double limiteTransferenciaParada();
void definirLimiteTransferenciaParada(double segundos);

}  // namespace trevalo
