// Reading a signed 32-bit integer typed into a field.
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
