/*
 * Keeps one KVXMetaClass per class name in a process-wide map and answers kind queries by
 * following base pointers. Look-up and insertion happen under one lock, so two threads asking for
 * the same new name get the same record.
 */
#include "KVXMetaClass.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

KVXMetaClass::KVXMetaClass(const char* iClassName, const KVXMetaClass* iBase, const char* iExtension,
                           const char* iFramework, int iSize)
    : _name(iClassName), _base(iBase), _extension(iExtension), _framework(iFramework), _size(iSize) {}

bool KVXMetaClass::IsAKindOf(const char* iClassName) const {
  if (!iClassName) return false;
  // Names are compared as text, not by record address; a record with a null name is skipped, but
  // its bases are still tried.
  for (const KVXMetaClass* m = this; m; m = m->_base)
    if (m->_name && std::strcmp(m->_name, iClassName) == 0) return true;
  return false;
}

namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<KVXMetaClass>> records;
  std::map<std::string, std::unique_ptr<std::string[]>> texts;
};
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

const KVXMetaClass* fct_RetrieveMetaObject(const char* iClassName, int, const KVXMetaClass* iBase,
                                           const char* iExtension, const char* iFramework, int iSize) {
  if (!iClassName) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.records.find(iClassName);
  if (it != r.records.end()) return it->second.get();
  // The record keeps its own copies of the texts: callers may pass temporaries.
  auto texts = std::make_unique<std::string[]>(3);
  texts[0] = iClassName;
  texts[1] = iExtension ? iExtension : "";
  texts[2] = iFramework ? iFramework : "";
  // The record stores these c_str() pointers without copying. The string array lives on the heap,
  // so moving its unique_ptr into the map below leaves the characters where they are.
  auto record = std::make_unique<KVXMetaClass>(texts[0].c_str(), iBase, texts[1].c_str(), texts[2].c_str(), iSize);
  const KVXMetaClass* result = record.get();
  r.texts.emplace(iClassName, std::move(texts));
  r.records.emplace(iClassName, std::move(record));
  return result;
}
