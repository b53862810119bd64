# The session at the machine's console: who is logged on there and whether it is unlocked. A
# scheduled task with an interactive token runs in that user's session; WinRM itself runs in
# session 0, which has no desktop. One object: sessao, usuario, dominio, estado
# (ativa, bloqueada, desconectada, ninguem).
$ErrorActionPreference = 'Stop'

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

public static class TrevaloSessaoConsole {
    [DllImport("kernel32.dll")]
    public static extern uint WTSGetActiveConsoleSessionId();

    [DllImport("wtsapi32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern bool WTSQuerySessionInformationW(IntPtr servidor, uint sessao, int classe,
                                                   out IntPtr buffer, out uint bytes);

    [DllImport("wtsapi32.dll")]
    static extern void WTSFreeMemory(IntPtr memoria);

    const int WTSUserName = 5, WTSDomainName = 7, WTSConnectState = 8, WTSSessionInfoEx = 25;

    static IntPtr Consultar(uint sessao, int classe, out uint bytes) {
        IntPtr buffer;
        if (!WTSQuerySessionInformationW(IntPtr.Zero, sessao, classe, out buffer, out bytes))
            throw new System.ComponentModel.Win32Exception();
        return buffer;
    }

    public static string Texto(uint sessao, bool dominio) {
        uint bytes;
        IntPtr b = Consultar(sessao, dominio ? WTSDomainName : WTSUserName, out bytes);
        try { return Marshal.PtrToStringUni(b) ?? ""; } finally { WTSFreeMemory(b); }
    }

    // WTS_CONNECTSTATE_CLASS: 0 is WTSActive, 4 WTSDisconnected.
    public static int Conexao(uint sessao) {
        uint bytes;
        IntPtr b = Consultar(sessao, WTSConnectState, out bytes);
        try { return Marshal.ReadInt32(b); } finally { WTSFreeMemory(b); }
    }

    // WTSINFOEXW: a DWORD level, then WTSINFOEX_LEVEL1_W aligned on 8 (it holds LARGE_INTEGERs):
    // SessionId, SessionState, then SessionFlags at byte 16. 0 locked, 1 unlocked, -1 unknown.
    public static int Bloqueio(uint sessao) {
        uint bytes;
        IntPtr b = Consultar(sessao, WTSSessionInfoEx, out bytes);
        try { return Marshal.ReadInt32(b, 16); } finally { WTSFreeMemory(b); }
    }
}
'@

$sessao = [TrevaloSessaoConsole]::WTSGetActiveConsoleSessionId()
$resposta = [ordered]@{ sessao = $null; usuario = ''; dominio = ''; estado = 'ninguem' }
# 0xFFFFFFFF: no session is attached to the console (one is being switched).
if ($sessao -ne [uint32]::MaxValue) {
    $resposta.sessao = [int]$sessao
    $resposta.usuario = [TrevaloSessaoConsole]::Texto($sessao, $false)
    $resposta.dominio = [TrevaloSessaoConsole]::Texto($sessao, $true)
    if ($resposta.usuario) {
        $bloqueio = [TrevaloSessaoConsole]::Bloqueio($sessao)
        if ($bloqueio -eq -1) {
            # Unknown: the lock screen is LogonUI running in that session.
            $bloqueio = if (Get-Process -Name LogonUI -ErrorAction SilentlyContinue |
                            Where-Object { $_.SessionId -eq $sessao }) { 0 } else { 1 }
        }
        $resposta.estado = if ([TrevaloSessaoConsole]::Conexao($sessao) -ne 0) { 'desconectada' }
                           elseif ($bloqueio -eq 0) { 'bloqueada' }
                           else { 'ativa' }
    }
}
[PSCustomObject]$resposta
