// What the acquisition tests share: the simulated machine with a real HTTPS server on loopback
// that trusts a CA made for the test, and helpers to publish a vendor's listings.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquire/VendorDownload.h"
#include "base/TimeLimits.h"
#include "run/Settings.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"

namespace trevalo::test {

namespace fs = std::filesystem;

inline std::string escaparHtml(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '"') r += "&quot;";
        else if (c == '<') r += "&lt;";
        else r += c;
    }
    return r;
}

// A listing page as a vendor's server writes it: one anchor per target, written as given (so
// that a test can put character references in it).
inline std::string listagem(const std::vector<std::string>& alvos) {
    std::string html = "<html><head><title>Index</title></head><body><h1>Index</h1><pre>\n";
    for (const auto& a : alvos) html += "<a href=\"" + escaparHtml(a) + "\">" + escaparHtml(a) + "</a>\n";
    return html + "</pre></body></html>\n";
}

inline std::string bytes(std::size_t n, char semente) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(semente + (i * 7919) % 251);
    return s;
}

class HttpsTest : public SimMachineTest {
protected:
    static void SetUpTestSuite() {
        caDir_ = new TempDir();
        ca_ = gerarCaDeTeste(caDir_->path());
    }
    static void TearDownTestSuite() {
        delete caDir_;
        caDir_ = nullptr;
    }

    void SetUp() override {
        SimMachineTest::SetUp();
        raiz_ = root_.path() / "www";
        fs::create_directories(raiz_);
        servidor_ = std::make_unique<HttpsServer>(raiz_, ca_);
        Settings s;
        s.DOWNLOAD_HOST = servidor_->host();
        s.CA_FILE = ca_.ca.string();
        definirSettings(s);
        sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    }
    void TearDown() override {
        servidor_.reset();
        definirSettings(Settings{});
        definirLimiteTransferenciaParada(5 * 60);
        SimMachineTest::TearDown();
    }

    // Names in UTF-8 on every platform (a narrow path on Windows would be the ANSI code page).
    void pagina(const std::string& caminho, const std::string& conteudo) {
        writeFile(raiz_ / platform::caminhoUtf8(caminho), conteudo);
    }
    void regras(const std::string& json) { writeFile(raiz_ / "_regras.json", json); }
    fs::path atualiza(const std::string& nome) {
        return onDriveC("C:\\Reruzire\\Atualiza") / platform::caminhoUtf8(nome);
    }

    // A release 8.1 with its installer and two updates.
    void publicarVersao(const std::string& instalador, const std::string& atualizacao) {
        pagina("instalacao/contabil/index.html", listagem({"../", "7.4/", "8.1/", "Leiame.txt"}));
        pagina("instalacao/contabil/8.1/Instala.exe", instalador);
        pagina("instalacao/contabil/7.4/Instala.exe", "velho");
        pagina("atualizacao/contabil/8.1/atualizacoes/index.html",
               listagem({"Atualiza_01.exe", "Atualiza_02.exe", "Atualiza_03.EXE"}));
        pagina("atualizacao/contabil/8.1/atualizacoes/Atualiza_02.exe", atualizacao);
    }

    // The request paths, percent-decoded (the client encodes bytes beyond ASCII).
    std::vector<std::string> caminhosPedidos() const {
        std::vector<std::string> r;
        for (const auto& p : servidor_->pedidos()) {
            const auto i = p.find("\"caminho\": \"") + 12;
            const std::string bruto = p.substr(i, p.find('"', i) - i);
            std::string c;
            for (std::size_t k = 0; k < bruto.size(); ++k) {
                if (bruto[k] == '%' && k + 2 < bruto.size()) {
                    c += static_cast<char>(std::stoi(bruto.substr(k + 1, 2), nullptr, 16));
                    k += 2;
                } else {
                    c += bruto[k];
                }
            }
            r.push_back(c);
        }
        return r;
    }
    std::vector<std::string> progressos() const {
        std::vector<std::string> r;
        for (const auto& e : events)
            if (e.rfind("progress: ", 0) == 0) r.push_back(e.substr(10));
        return r;
    }

    static inline TempDir* caDir_ = nullptr;
    static inline TestCa ca_;
    fs::path raiz_;
    std::unique_ptr<HttpsServer> servidor_;
};


}  // namespace trevalo::test
