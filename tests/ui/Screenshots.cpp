// Saves the intro and execution pages in both looks (under Xvfb, as a person would see them) and
// checks that each palette gets the look it calls for, painted in that look's window colour (the
// expected look's tokens, not the ones the window chose). Usage: trevalo_screenshots OUTDIR
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>

#include "ui/Theme.h"
#include "ui/TrevaloWindow.h"

using trevalo::TrevaloWindow;

namespace {

// A screenshot that was not written fails the run: a folder that cannot be written must not pass
// for a run that took its pictures.
bool salvar(const QImage& imagem, const QString& arquivo) {
    if (imagem.isNull() || !imagem.save(arquivo, "PNG")) {
        std::printf("não foi possível salvar a captura %s: verifique se a pasta existe e aceita escrita\n",
                    arquivo.toUtf8().constData());
        return false;
    }
    return true;
}

bool capturar(const QString& pasta, const QString& look, const QPalette& paleta, const trevalo::ThemeTokens& esperado) {
    QApplication::setPalette(paleta);
    TrevaloWindow janela;
    janela.radio_servidor->setChecked(true);
    janela.edt_codigo->setText("4521");
    janela.show();
    QApplication::processEvents();
    const QImage intro = janela.grab().toImage();
    const bool introSalva = salvar(intro, pasta + "/intro-" + look + ".png");

    janela.stack->setCurrentWidget(janela.page_execucao);
    janela._set_status("Executando etapa 3/10: Instalar Servidor");
    janela._set_progress(47, 100);
    janela._append_log("O arquivo de instalação foi baixado com sucesso!");
    janela._append_log("Etapa concluída: Baixar arquivos de Instalação e Atualização");
    janela._finalizar_execucao(true, "");
    QApplication::processEvents();
    const bool execucaoSalva = salvar(janela.grab().toImage(), pasta + "/execucao-" + look + ".png");

    const QColor canto = intro.pixelColor(3, 3);
    const bool ok = canto.name() == esperado.window_bg && janela._theme == esperado;
    std::printf("%s: window colour %s (expected %s), %s look's tokens %s\n", look.toUtf8().constData(),
                canto.name().toUtf8().constData(), esperado.window_bg.toUtf8().constData(), look.toUtf8().constData(),
                janela._theme == esperado ? "in use" : "NOT in use");
    return ok && introSalva && execucaoSalva;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString pasta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : ".";

    QPalette clara = QApplication::style()->standardPalette();
    QPalette escura = clara;
    escura.setColor(QPalette::Window, QColor("#202020"));
    escura.setColor(QPalette::WindowText, QColor("#e0e0e0"));
    escura.setColor(QPalette::Base, QColor("#2a2a2a"));
    escura.setColor(QPalette::Text, QColor("#e0e0e0"));

    const bool claro = capturar(pasta, "claro", clara, trevalo::temaClaro());
    const bool escuro = capturar(pasta, "escuro", escura, trevalo::temaEscuro());
    const bool ok = claro && escuro;
    return ok ? 0 : 1;
}
