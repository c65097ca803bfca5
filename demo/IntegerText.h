// Reading a signed 32-bit integer typed into a field, and byte counts as the
// window writes them.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

// Text that is not an integer: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Accepts leading blanks, an optional sign, then decimal digits, or
// hexadecimal digits after "$", "0x" or "0X"; nothing may follow. Throws
// EConvertError for any other text and for a value outside 32 signed bits.
std::int32_t StrToInt(const QString& text);

// "104,857,600": thousands grouped as in English, whatever the user's locale.
QString GroupedNumber(std::uint64_t value);
// "104,857,600 bytes", "1 byte".
QString ByteCount(std::uint64_t bytes);
