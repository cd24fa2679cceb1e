#pragma once
// Puts the calling thread in the C locale for the life of the object, so that
// numbers in text files are read and written with a decimal point whatever
// locale the host set.
#include <clocale>
#if defined(__unix__) || defined(__APPLE__)
#include <locale.h>
#endif

class KVXPolyCLocale {
 public:
#if defined(__unix__) || defined(__APPLE__)
  KVXPolyCLocale() : _c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (_c) _previous = uselocale(_c);
  }
  ~KVXPolyCLocale() {
    if (_c) {
      uselocale(_previous);
      freelocale(_c);
    }
  }
#else
  KVXPolyCLocale() = default;
#endif
  KVXPolyCLocale(const KVXPolyCLocale&) = delete;
  KVXPolyCLocale& operator=(const KVXPolyCLocale&) = delete;

 private:
#if defined(__unix__) || defined(__APPLE__)
  locale_t _c;
  locale_t _previous = static_cast<locale_t>(0);
#endif
};
