/*
 * Picks a dark or a light set of colours from the lightness of a window colour and turns the set
 * into one Qt style sheet. The caller takes the tokens from temaParaJanela and hands them to
 * folhaDeEstilo, which writes the rules as text and asks corDoAvanco for the one colour that is
 * worked out instead of listed. Nothing is kept between calls, so the same tokens and height give
 * the same sheet. The selectors find widgets by class, object name or the property `variant`, so a
 * name changed in the window has to change here too.
 */
#include "ui/Theme.h"

namespace trevalo {

// The values go in by position, in the order in which ThemeTokens declares its members: reordering
// the members there would swap colours here without a compile error. The window colour's channels
// run from 31 to 41, a lightness of about 36, so temaParaJanela given this look's own window picks
// it again.
ThemeTokens temaEscuro() {
    return {"#1f2329", "#2a2f36", "#22272e", "#3a414b", "#e6edf3", "#b3bcc7",
            "#7f8a98", "#3b82f6", "#4a90ff", "#2e6fd3", "#39a45a", "#ff667a"};
}

ThemeTokens temaClaro() {
    return {"#f4f6f9", "#ffffff", "#ffffff", "#d7dee8", "#1f2937", "#5f6b7a",
            "#93a0b0", "#2563eb", "#1d4ed8", "#1e40af", "#1f8b4c", "#c5314b"};
}

// HSL lightness is the mean of the largest and the smallest channel: the light look's window,
// #f4f6f9, has 249 and 244 and gives about 246. Exactly 128 counts as light.
bool corEscura(const QColor& janela) { return janela.lightness() < 128; }

ThemeTokens temaParaJanela(const QColor& janela) { return corEscura(janela) ? temaEscuro() : temaClaro(); }

// The bar's filled part: halfway between the accent and the card. The percentage is drawn in the
// text colour over the filled and the empty part alike; on the accent itself it would be hard to
// read (2.9:1 in the light look), halfway it reads on both (6.9:1 light, 6.0:1 dark).
QString corDoAvanco(const ThemeTokens& t) {
    // Each channel is averaged in whole numbers, rounding down. In the light look #2563eb and
    // #ffffff give (37 + 255) / 2 = 146, 177 and 245, that is #92b1f5; in the dark look the result
    // is #325896.
    const QColor a(t.primary), b(t.card_bg);
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2).name();
}

QString folhaDeEstilo(const ThemeTokens& t, int controlHeight) {
    const QString h = QString::number(controlHeight);
    QString s;
    // Appends one block to `s`. A declaration is written as it comes, so each string has to bring
    // its own semicolon.
    const auto regra = [&s](const QString& seletor, const QStringList& declaracoes) {
        s += seletor + " {\n";
        for (const auto& d : declaracoes) s += "    " + d + "\n";
        s += "}\n";
    };
    regra("QMainWindow", {"background-color: " + t.window_bg + ";", "color: " + t.text + ";"});
    regra("QLabel#pageTitle", {"font-size: 20px;", "font-weight: 600;", "color: " + t.text + ";", "padding-bottom: 4px;"});
    regra("QLabel#pageSubtitle", {"color: " + t.text_muted + ";", "font-size: 13px;", "line-height: 1.35;"});
    regra("QLabel#statusLabel", {"color: " + t.text_muted + ";", "font-weight: 500;"});
    regra("QLabel#validationLabel", {"color: " + t.error + ";", "font-weight: 500;"});
    regra("QLabel#resultLabel", {"color: " + t.text_muted + ";", "font-weight: 500;"});
    regra("QFrame#mainCard",
          {"background-color: " + t.card_bg + ";", "border: 1px solid " + t.border + ";", "border-radius: 10px;"});
    regra("QFrame#profileSelector", {"background-color: " + t.input_bg + ";", "border: 1px solid " + t.border + ";",
                                     "border-radius: 10px;", "padding: 6px;"});
    regra("QRadioButton#profileOption",
          {"spacing: 8px;", "min-height: 34px;", "border-radius: 8px;", "border: 1px solid " + t.border + ";",
           "padding: 7px 12px;", "color: " + t.text_muted + ";", "font-weight: 500;",
           "background-color: " + t.card_bg + ";"});
    regra("QRadioButton#profileOption::indicator", {"width: 14px;", "height: 14px;", "border-radius: 7px;",
                                                    "border: 2px solid " + t.border + ";",
                                                    "background-color: transparent;"});
    regra("QRadioButton#profileOption::indicator:checked", {"border-color: #ffffff;", "background-color: #ffffff;"});
    regra("QRadioButton#profileOption:hover", {"border-color: " + t.primary + ";", "color: " + t.text + ";"});
    // Must stay after the hover rule: both states hold when the pointer is over the chosen option,
    // the two selectors weigh the same and the later one wins, which keeps the text white on the
    // accent.
    regra("QRadioButton#profileOption:checked", {"background-color: " + t.primary + ";", "border-color: " + t.primary + ";",
                                                 "color: #ffffff;", "font-weight: 600;"});
    regra("QLineEdit", {"min-height: " + h + "px;", "background-color: " + t.input_bg + ";",
                        "border: 1px solid " + t.border + ";", "border-radius: 8px;", "padding: 6px 10px;",
                        "color: " + t.text + ";"});
    regra("QLineEdit::placeholder", {"color: " + t.placeholder + ";"});
    regra("QPushButton", {"min-height: " + h + "px;", "border-radius: 8px;", "border: 1px solid " + t.border + ";",
                          "padding: 7px 14px;", "background-color: " + t.card_bg + ";", "color: " + t.text + ";",
                          "font-weight: 500;"});
    regra("QPushButton:hover", {"border-color: " + t.primary + ";"});
    // Matches the dynamic property that the window sets on its main buttons. A "secondary" button
    // has no rule of its own and takes the plain QPushButton look.
    regra("QPushButton[variant=\"primary\"]", {"background-color: " + t.primary + ";", "color: #ffffff;",
                                               "border-color: " + t.primary + ";", "font-weight: 600;"});
    regra("QPushButton[variant=\"primary\"]:hover",
          {"background-color: " + t.primary_hover + ";", "border-color: " + t.primary_hover + ";"});
    // After the hover rule for the same reason as above: a button being pressed is normally
    // hovered too.
    regra("QPushButton[variant=\"primary\"]:pressed",
          {"background-color: " + t.primary_pressed + ";", "border-color: " + t.primary_pressed + ";"});
    regra("QPushButton:disabled", {"opacity: 0.65;"});
    regra("QPlainTextEdit#stepsBox, QPlainTextEdit#logBox",
          {"background-color: " + t.input_bg + ";", "border: 1px solid " + t.border + ";", "border-radius: 8px;",
           "padding: 8px;", "color: " + t.text + ";", "selection-background-color: " + t.primary_hover + ";",
           "font-family: Consolas, 'Courier New', monospace;", "font-size: 12px;"});
    regra("QProgressBar", {"min-height: 14px;", "border-radius: 7px;", "border: 1px solid " + t.border + ";",
                           "text-align: center;", "background-color: " + t.card_bg + ";", "color: " + t.text + ";"});
    regra("QProgressBar::chunk", {"border-radius: 7px;", "background-color: " + corDoAvanco(t) + ";"});
    // The run's end: its steps in the window's own font, where the log and the report are, and the
    // version at the foot.
    regra("QPlainTextEdit#runStepsBox",
          {"background-color: " + t.input_bg + ";", "border: 1px solid " + t.border + ";", "border-radius: 8px;",
           "padding: 8px;", "color: " + t.text + ";", "selection-background-color: " + t.primary_hover + ";",
           "font-size: 12px;"});
    regra("QLabel#reportPaths", {"color: " + t.text_muted + ";"});
    regra("QLabel#versionLabel", {"color: " + t.placeholder + ";", "font-size: 11px;"});
    return s;
}

}  // namespace trevalo
