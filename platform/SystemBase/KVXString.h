#pragma once
// The platform's narrow text string, held by value: construction from C text,
// the C text back, comparison.
#include <string>
#include <utility>

class KVXString {
 public:
  KVXString() = default;
  KVXString(const char* iText) : _text(iText ? iText : "") {}  // NOLINT: implicit on purpose
  explicit KVXString(std::string iText) : _text(std::move(iText)) {}

  const char* CastToCharPtr() const { return _text.c_str(); }
  int GetLengthInByte() const { return static_cast<int>(_text.size()); }
  bool operator==(const KVXString& iOther) const { return _text == iOther._text; }

 private:
  std::string _text;
};
