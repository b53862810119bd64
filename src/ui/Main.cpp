#include "ui/Main.h"

#include <QApplication>
#include <QPalette>

#include "engine/RunLog.h"
#include "engine/Settings.h"
#include "ui/Theme.h"
#include "ui/TrevaloWindow.h"
#include "ui/UnattendedOperator.h"

namespace trevalo {

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool janela_escura = corEscura(QApplication::palette().color(QPalette::Window));
    _debug_log(janela_escura ? "TEMA: escuro" : "TEMA: claro");

    TrevaloWindow janela;
    janela.show();

    std::unique_ptr<UnattendedOperator> operador;
    if (!settings().OPERADOR.empty())
        operador = std::make_unique<UnattendedOperator>(janela, QString::fromStdString(settings().OPERADOR),
                                                        BASE_DIR());
    return QApplication::exec();
}

}  // namespace trevalo
