// A RAR 5 archive of stored (uncompressed) entries, written from the published format: the
// signature, the main archive header, a file header per entry (with the CRC32 of its data) and
// the data, then the end of archive header. No tool of this machine writes RAR, so the tests
// make their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevalo::test {

struct EntradaRar {
    std::string nome;      // UTF-8, "/" between folders
    std::string conteudo;  // ignored for a folder
    bool pasta = false;
};

namespace rar5 {

inline std::uint32_t crc32(const std::string& dados) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : dados) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Variable-length integer: seven bits a byte, low bits first, the high bit set on all but the last.
inline std::string vint(std::uint64_t v) {
    std::string r;
    do {
        const auto byte = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
        r += static_cast<char>(v ? byte | 0x80 : byte);
    } while (v);
    return r;
}

inline std::string uint32(std::uint32_t v) {
    std::string r;
    for (int i = 0; i < 4; ++i) r += static_cast<char>((v >> (8 * i)) & 0xFF);
    return r;
}

// A header block: its CRC32 (of everything from the size field on), the size of what follows the
// size field, then type, flags and the type's own fields.
inline std::string cabecalho(std::uint64_t tipo, std::uint64_t flags, const std::string& campos) {
    const std::string corpo = vint(tipo) + vint(flags) + campos;
    const std::string comTamanho = vint(corpo.size()) + corpo;
    return uint32(crc32(comTamanho)) + comTamanho;
}

}  // namespace rar5

inline std::string rar5Armazenado(const std::vector<EntradaRar>& entradas) {
    using namespace rar5;
    constexpr std::uint64_t MAIN = 1, FILE = 2, END = 5;
    constexpr std::uint64_t COM_DADOS = 0x0002;                // header flag: a data area (even empty)
    constexpr std::uint64_t PASTA = 0x0001, COM_CRC = 0x0004;  // file flags
    constexpr std::uint64_t WINDOWS = 0;                       // host OS
    constexpr std::uint64_t ATRIBUTO_PASTA = 0x10, ATRIBUTO_ARQUIVO = 0x20;

    std::string r("Rar!\x1A\x07\x01\x00", 8);
    r += cabecalho(MAIN, 0, vint(0));  // archive flags: none
    for (const auto& e : entradas) {
        const std::string dados = e.pasta ? std::string() : e.conteudo;
        std::string campos;
        campos += vint(dados.size());  // data size, since COM_DADOS
        campos += vint(e.pasta ? PASTA : COM_CRC);
        campos += vint(dados.size());  // unpacked size
        campos += vint(e.pasta ? ATRIBUTO_PASTA : ATRIBUTO_ARQUIVO);
        if (!e.pasta) campos += uint32(crc32(dados));
        campos += vint(0);  // compression: version 0, not solid, method 0 (stored), smallest dictionary
        campos += vint(WINDOWS);
        campos += vint(e.nome.size()) + e.nome;
        r += cabecalho(FILE, COM_DADOS, campos) + dados;
    }
    r += cabecalho(END, 0, vint(0));  // end of archive flags: not a volume
    return r;
}

}  // namespace trevalo::test
