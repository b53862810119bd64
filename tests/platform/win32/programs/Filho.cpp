// A console program for the child-process tests, one behaviour per mode:
//
//   cp850                   writes a DISM-like progress text in code page 850 and exits with 0
//   erros <bytes> <código>  first fills the error output with <bytes> bytes (far beyond a
//                           pipe's buffer), then writes two lines, and exits with <código>
//   aos-poucos <evento>     writes one line, then waits (at most 10 s) for the named event
//                           before the second: the reader must hand the first line on while the
//                           program still runs
//   argumentos ...          writes each argument between brackets, one a line
//   processo ...            the same for the program's path and arguments as the program reads
//                           them (processArguments), in UTF-8
//   parado                  writes one line, starts a copy of itself ("neto") that inherits its
//                           pipes, as DISM's DismHost.exe does, and then waits without end (2
//                           minutes at most, so that a failed test leaves nothing for long)
//
// Built a second time as DISM.exe (TREVALO_FILHO_DISM), beside the test executable, where the
// system's search for the command "DISM" would find it first; the tests also copy it into the
// machine's system folder, a folder of their own. It stands for DISM enabling a feature, in code
// page 850, and exits with the code in TREVALO_DISM_CODIGO (0 without it), writing an error text
// when that code is not 0; with TREVALO_DISM_REGISTRO set, it writes its own path into that file.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef TREVALO_FILHO_DISM
#include "platform/win32/Win32Shell.h"
#endif

namespace {

void escrever(HANDLE destino, const std::string& bytes) {
    DWORD escritos = 0;
    WriteFile(destino, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr);
}

std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

#ifdef TREVALO_FILHO_DISM
int wmain(int argc, wchar_t** argv) {
    const HANDLE saida = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE erros = GetStdHandle(STD_ERROR_HANDLE);
    std::string argumentos;
    for (int i = 1; i < argc; ++i) argumentos += (i > 1 ? " " : "") + utf8(argv[i]);
    wchar_t registro[MAX_PATH + 1]{};
    if (GetEnvironmentVariableW(L"TREVALO_DISM_REGISTRO", registro, MAX_PATH + 1)) {
        wchar_t eu[MAX_PATH + 1]{};
        GetModuleFileNameW(nullptr, eu, MAX_PATH + 1);
        const HANDLE f =
            CreateFileW(registro, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            escrever(f, utf8(eu));
            CloseHandle(f);
        }
    }
    // "Ferramenta de Gerenciamento e Manutenção de Imagens de Implantação", "Versão", "êxito".
    escrever(saida,
             "\r\nFerramenta de Gerenciamento e Manuten\x87\xC6o de Imagens de Implanta\x87\xC6o\r\n"
             "Vers\xC6o: 10.0.19041.1\r\n\r\n"
             "Argumentos: " +
                 argumentos +
                 "\r\n"
                 "Habilitando recurso(s)\r\n"
                 "[==    10%    ]\r[=====    45%    ]\r[=========100%=========]\r\n");
    wchar_t texto[32]{};
    const DWORD codigo = GetEnvironmentVariableW(L"TREVALO_DISM_CODIGO", texto, 32)
                             ? static_cast<DWORD>(std::wcstoul(texto, nullptr, 0))
                             : 0;
    if (codigo == 0) {
        escrever(saida,
                 "A opera\x87\xC6o foi conclu\xA1"
                 "da com \x88xito.\r\n");
    } else {
        escrever(erros, "Erro: 0x800f081f\r\n\r\nN\xC6o foi poss\xA1vel encontrar os arquivos de origem.\r\n");
    }
    return static_cast<int>(codigo);
}
#else
int wmain(int argc, wchar_t** argv) {
    const HANDLE saida = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE erros = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring modo = argc > 1 ? argv[1] : L"";

    if (modo == L"cp850") {
        // "Operação concluída: 100%" with ç = 87, ã = C6, í = A1 in code page 850; the rewrites
        // that DISM makes with CR alone.
        escrever(saida,
                 "[=  10.0%  ]\r[==== 45.0%  ]\r\n"
                 "Opera\x87\xC6o conclu\xA1"
                 "da: 100%\r\n");
        return 0;
    }
    if (modo == L"erros" && argc > 3) {
        const std::size_t quantos = std::wcstoul(argv[2], nullptr, 10);
        std::string bloco(4096, 'e');
        for (std::size_t escritos = 0; escritos < quantos; escritos += bloco.size())
            escrever(erros, bloco.substr(0, std::min(bloco.size(), quantos - escritos)));
        escrever(saida, "linha 1\r\nlinha 2\r\n");
        return static_cast<int>(std::wcstoul(argv[3], nullptr, 0));
    }
    if (modo == L"aos-poucos" && argc > 2) {
        escrever(saida, "um\r\n");
        const HANDLE evento = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
        const bool veio = evento && WaitForSingleObject(evento, 10000) == WAIT_OBJECT_0;
        escrever(saida, veio ? "dois\r\n" : "tarde\r\n");
        return 0;
    }
    if (modo == L"argumentos") {
        for (int i = 2; i < argc; ++i) escrever(saida, "[" + utf8(argv[i]) + "]\n");
        return 0;
    }
    if (modo == L"parado") {
        escrever(saida, "começou\r\n");
        wchar_t eu[MAX_PATH + 1]{};
        GetModuleFileNameW(nullptr, eu, MAX_PATH + 1);
        std::wstring linha = L"\"" + std::wstring(eu) + L"\" neto";
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        inicio.dwFlags = STARTF_USESTDHANDLES;
        inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        inicio.hStdOutput = saida;
        inicio.hStdError = erros;
        PROCESS_INFORMATION neto{};
        if (CreateProcessW(eu, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &neto)) {
            CloseHandle(neto.hThread);
            CloseHandle(neto.hProcess);
        }
        Sleep(120'000);
        return 0;
    }
    if (modo == L"neto") {
        Sleep(120'000);
        return 0;
    }
    if (modo == L"processo") {
        for (const auto& a : trevalo::platform::win32::processArguments()) escrever(saida, "[" + a + "]\n");
        return 0;
    }
    return 2;
}
#endif
