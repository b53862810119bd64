// The window's two looks: twelve named colour tokens each, and the one style sheet that they
// fill in.
#pragma once

#include <QColor>
#include <QString>

namespace trevalo {

struct ThemeTokens {
    QString window_bg;
    QString card_bg;
    QString input_bg;
    QString border;
    QString text;
    QString text_muted;
    QString placeholder;
    QString primary;
    QString primary_hover;
    QString primary_pressed;
    QString success;
    QString error;

    bool operator==(const ThemeTokens&) const = default;
};

ThemeTokens temaEscuro();
ThemeTokens temaClaro();

// A window colour whose HSL lightness (0 to 255) is below 128 calls for the dark look.
bool corEscura(const QColor& janela);
ThemeTokens temaParaJanela(const QColor& janela);

// The colour of the progress bar's filled part in look `t`.
QString corDoAvanco(const ThemeTokens& t);

// The style sheet of the main window, its rules in a fixed order.
QString folhaDeEstilo(const ThemeTokens& t, int controlHeight);

}  // namespace trevalo
