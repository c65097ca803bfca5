/*
 * Converts text to a 32-bit integer and formats counts for display. StrToInt() takes leading
 * spaces, one sign and a "$" or "0x" prefix in that order, then digits up to the end of the text,
 * and throws EConvertError for anything else. The formatting uses English grouping whatever the
 * system's locale.
 */
#include "demo/IntegerText.h"

#include <QLocale>
#include <limits>

namespace {

// The value of an ASCII digit in base 16; -1 for any other character.
int DigitValue(QChar character) {
  const char16_t c = character.unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::int32_t StrToInt(const QString& text) {
  const auto fail = [&text] {
    return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  };
  qsizetype at = 0;
  while (at < text.size() && text[at] == QLatin1Char(' ')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QLatin1Char('+'))) {
    negative = text[at] == QLatin1Char('-');
    ++at;
  }
  int base = 10;
  // The sign comes before the prefix, so "-$1F" gives -31.
  if (text.mid(at, 1) == QLatin1String("$")) {
    base = 16;
    at += 1;
  } else if (text.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
    base = 16;
    at += 2;
  }
  // No digits are left: an empty text, "-" and "0x" all end here.
  if (at == text.size()) throw fail();

  // The smallest value's magnitude is one more than the largest value's.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at]);
    // Letters have a digit value in base 10 too, but one not below the base, so "1a" fails here,
    // as does a trailing space.
    if (digit < 0 || digit >= base) throw fail();
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps the 64-bit sum from overflowing: "2147483648" fails at its
    // last digit, while "-2147483648" just fits.
    if (magnitude > limit) throw fail();
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

QString GroupedNumber(std::uint64_t value) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(value)); }

QString ByteCount(std::uint64_t bytes) {
  return GroupedNumber(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}
