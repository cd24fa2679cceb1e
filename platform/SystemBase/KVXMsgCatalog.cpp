/*
 * Builds messages from a text template and numbered parameters. The template is the caller's
 * default unless SetMessageText has stored a replacement for that catalogue and key. Replacements
 * live in one process-wide map guarded by a mutex, and only the keys listed in kBuiltInKeys can
 * have one.
 */
#include "KVXMsgCatalog.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct BuiltInKey {
  const char* catalog;
  const char* key;
};

// The catalogues the library reads, and their keys.
constexpr BuiltInKey kBuiltInKeys[] = {
    {"KVXPolyhedralOperators", "BooleanOperators.Error.NoError"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.Memory"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.Partition"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.FirstOperandOpen"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.SecondOperandOpen"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.BothOperandsOpen"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.FirstOperandBad"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.SecondOperandBad"},
    {"KVXPolyhedralOperators", "BooleanOperators.Error.BothOperandsBad"},
};

struct Texts {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::string> byKey;
};

Texts& GetTexts() {
  static Texts texts;
  return texts;
}

// Replaces /P1 to /P9 by the matching parameter in one left-to-right pass; inserted text is not
// scanned again. With parameters A and B, "/P2 on /P1" gives "B on A".
std::string Substitute(std::string iText, const KVXUnicodeString* iParameters, int iNbParameters) {
  if (!iParameters || iNbParameters < 1) return iText;
  const int count = iNbParameters < 9 ? iNbParameters : 9;
  std::string result;
  result.reserve(iText.size());
  for (std::size_t i = 0; i < iText.size(); ++i) {
    if (iText[i] == '/' && i + 2 < iText.size() && iText[i + 1] == 'P') {
      const int k = iText[i + 2] - '0';
      // A number beyond the parameters given stays in the text as written: with two parameters,
      // "/P3" is copied unchanged. Only one digit is read, so "/P12" is parameter 1 followed by
      // "2".
      if (k >= 1 && k <= count) {
        result += iParameters[k - 1].ConvertToUTF8();
        i += 2;
        continue;
      }
    }
    result += iText[i];
  }
  return result;
}

}  // namespace

bool KVXMsgCatalog::IsKnownKey(const char* iCatalog, const char* iKey) {
  if (!iCatalog || !iKey) return false;
  for (const BuiltInKey& k : kBuiltInKeys)
    if (std::string(k.catalog) == iCatalog && std::string(k.key) == iKey) return true;
  return false;
}

KVXUnicodeString KVXMsgCatalog::BuildMessage(const char* iCatalog, const char* iKey,
                                             const KVXUnicodeString* iParameters, int iNbParameters,
                                             const KVXUnicodeString& iDefault, const void*) {
  std::string text = iDefault.ConvertToUTF8();
  // Also screens out null names, from which the std::string pair used for the look-up could not be
  // built.
  if (IsKnownKey(iCatalog, iKey)) {
    Texts& texts = GetTexts();
    // Held just for this block: the stored text is copied out, so the substitution below runs
    // without the lock.
    std::lock_guard<std::mutex> lock(texts.mutex);
    auto it = texts.byKey.find({iCatalog, iKey});
    if (it != texts.byKey.end()) text = it->second;
  }
  return KVXUnicodeString(Substitute(std::move(text), iParameters, iNbParameters));
}

bool KVXMsgCatalog::SetMessageText(const char* iCatalog, const char* iKey, const KVXUnicodeString& iText) {
  if (!IsKnownKey(iCatalog, iKey)) return false;
  Texts& texts = GetTexts();
  std::lock_guard<std::mutex> lock(texts.mutex);
  // Stored as UTF-8, the form Substitute works on; a second call for the same key replaces the
  // first text.
  texts.byKey[{iCatalog, iKey}] = iText.ConvertToUTF8();
  return true;
}

void KVXMsgCatalog::ClearMessageTexts() {
  Texts& texts = GetTexts();
  std::lock_guard<std::mutex> lock(texts.mutex);
  texts.byKey.clear();
}
