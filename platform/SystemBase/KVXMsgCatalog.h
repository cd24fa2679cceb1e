#pragma once
// Message catalogues of the platform: texts looked up by catalogue name and
// key. The catalogue files of the application are not read here: each
// built-in catalogue lists its keys, and the application supplies the text of
// a key with SetMessageText. A key without a supplied text answers the
// caller's default text. Thread-safe.
#include "KVXUnicodeString.h"

class KVXMsgCatalog {
 public:
  // The text of iKey in catalogue iCatalog, with every "/Pk" (k from 1 to
  // iNbParameters, at most 9) replaced by iParameters[k - 1]. iDefault (also
  // with the parameters put in) when the catalogue or the key is unknown or
  // no text was supplied for the key. iReserved is not read.
  static KVXUnicodeString BuildMessage(const char* iCatalog, const char* iKey, const KVXUnicodeString* iParameters,
                                       int iNbParameters, const KVXUnicodeString& iDefault, const void* iReserved);

  // Supplies the text of a key of a built-in catalogue (replacing an earlier
  // one). False, nothing stored, for an unknown catalogue or key.
  static bool SetMessageText(const char* iCatalog, const char* iKey, const KVXUnicodeString& iText);
  // Forgets every supplied text.
  static void ClearMessageTexts();
  // Whether the built-in catalogue iCatalog lists iKey.
  static bool IsKnownKey(const char* iCatalog, const char* iKey);
};
