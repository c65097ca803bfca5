// A multi-line text field whose text is taken and given with CR LF line
// breaks: no word wrap, both scroll bars always shown.
#pragma once

#include <QPlainTextEdit>
#include <string>

class TMemo final : public QPlainTextEdit {
 public:
  explicit TMemo(QWidget* parent);

  // The lines the memo holds (UTF-8), separated by CR LF, with no break after the last.
  std::string Text() const;
  // Replaces the whole content; every line break of text (CR, LF or CR LF)
  // becomes a break between two lines of the memo.
  void SetText(const std::string& text);
  void SetLines(const QString& text);
};

// text with every line break (a lone CR, a lone LF, or CR LF) turned into CR LF.
QString WithCrLfBreaks(const QString& text);
