#include "demo/Memo.h"

namespace {

// text with every line break turned into one LF.
QString WithLfBreaks(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

}  // namespace

QString WithCrLfBreaks(const QString& text) {
  return WithLfBreaks(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control, as in the other fields of the window.
  setTabChangesFocus(true);
}

std::string TMemo::Text() const { return WithCrLfBreaks(toPlainText()).toStdString(); }

void TMemo::SetText(const std::string& text) { SetLines(QString::fromStdString(text)); }

void TMemo::SetLines(const QString& text) { setPlainText(WithLfBreaks(text)); }
