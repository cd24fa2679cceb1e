#pragma once
// Class records of the platform's object model: a class name and the record of
// its base class, made once per class and kept for the life of the process.
class KVXMetaClass {
 public:
  KVXMetaClass(const char* iClassName, const KVXMetaClass* iBase, const char* iExtension,
               const char* iFramework, int iSize);
  KVXMetaClass(const KVXMetaClass&) = delete;
  KVXMetaClass& operator=(const KVXMetaClass&) = delete;

  const char* GetName() const { return _name; }
  const KVXMetaClass* GetBase() const { return _base; }
  const char* GetFramework() const { return _framework; }
  // True when this class or one of its bases is named iClassName.
  bool IsAKindOf(const char* iClassName) const;

 private:
  const char* _name;
  const KVXMetaClass* _base;
  const char* _extension;
  const char* _framework;
  int _size;
};

// The record of the class iClassName, made on the first call and returned as it
// stands afterwards (the later arguments are then ignored). Thread-safe.
// iKind is kept for the caller's convention (the library passes 1).
const KVXMetaClass* fct_RetrieveMetaObject(const char* iClassName, int iKind, const KVXMetaClass* iBase,
                                           const char* iExtension, const char* iFramework, int iSize);

// Declares the meta-class queries in a class derived from KVXBaseUnknown.
#define KVX_DECLARE_METACLASS()                       \
 public:                                              \
  static const KVXMetaClass* ClassMetaObject();       \
  const KVXMetaClass* GetMetaObject() const override; \
                                                      \
 private:

// Defines them, in the class's .cpp file.
#define KVX_IMPLEMENT_METACLASS(Class, Base)                                                          \
  const KVXMetaClass* Class::ClassMetaObject() {                                                      \
    static const KVXMetaClass* record =                                                               \
        fct_RetrieveMetaObject(#Class, 1, Base::ClassMetaObject(), "KVXNull", "PolyhedralOperators", 64); \
    return record;                                                                                    \
  }                                                                                                   \
  const KVXMetaClass* Class::GetMetaObject() const { return ClassMetaObject(); }
