#pragma once
// The platform's text string, held by value. Only what the library's records
// need: construction from and conversion to UTF-8 text, comparison.
#include <string>
#include <utility>

class KVXUnicodeString {
 public:
  KVXUnicodeString() = default;
  KVXUnicodeString(const char* iText) : _text(iText ? iText : "") {}  // NOLINT: implicit on purpose
  explicit KVXUnicodeString(std::string iText) : _text(std::move(iText)) {}

  const std::string& ConvertToUTF8() const { return _text; }
  int GetLengthInChar() const { return static_cast<int>(_text.size()); }
  bool operator==(const KVXUnicodeString& iOther) const { return _text == iOther._text; }

 private:
  std::string _text;
};
