#pragma once
// Why a boolean or an intersection of volumes failed: an identifier for the
// operator and one for each operand, combined by GetID into the public
// identifier, and the text of that identifier from the message catalogue
// "KVXPolyhedralOperators" (empty unless the application supplies it).
//
// Identifiers: 0 no error, 1 memory, 2 partition, 3 an operand is open, 4
// first operand open, 5 second operand open, 6 both open, 7 an operand is
// bad, 8 first operand bad, 9 second operand bad, 10 both bad. Operand
// identifiers take 0, 3 and 7.
//
// Reference counted: the owning operator holds one reference and hands out
// more; the last Release deletes the object.
#include "KVXBaseUnknown.h"
#include "KVXMetaClass.h"
#include "KVXUnicodeString.h"

class KVXPolyBooleanError : public KVXBaseUnknown {
 public:
  // All identifiers 0.
  KVXPolyBooleanError() = default;
  // Operator identifier iID; the identifiers 4, 5, 6 also mark operand 0,
  // operand 1 or both as open (3), 8, 9, 10 as bad (7).
  explicit KVXPolyBooleanError(int iID);
  // A copy starts with its own reference count of 1.
  KVXPolyBooleanError(const KVXPolyBooleanError& iOther) = default;
  KVXPolyBooleanError(KVXPolyBooleanError&& iOther) noexcept : KVXBaseUnknown(iOther) { CopyIDs(iOther); }
  KVXPolyBooleanError& operator=(const KVXPolyBooleanError& iOther) = default;
  KVXPolyBooleanError& operator=(KVXPolyBooleanError&& iOther) noexcept {
    KVXBaseUnknown::operator=(iOther);
    CopyIDs(iOther);
    return *this;
  }
  ~KVXPolyBooleanError() override = default;

  // Operand 0 or 1; another index is ignored (reads 0).
  void SetOperandErrorID(int iOperand, int iID);
  void SetOperatorErrorID(int iID) { _operatorID = iID; }
  int GetOperandErrorID(int iOperand) const;
  int GetOperatorErrorID() const { return _operatorID; }

  // With a and b the operand identifiers and o the operator's: 6 when both
  // are open, 4 or 5 when one is; 10 when both are bad, 8 when the first is
  // bad, 9 when the second is (also beside an open first one); o otherwise.
  int GetID() const;
  // The catalogue text of GetID(); empty for 3, 7 and values outside 0..10.
  KVXUnicodeString GetNLSMessage() const;
  // The catalogue key of an identifier; null for 3, 7 and values outside 0..10.
  static const char* GetMessageKey(int iID);

  // Class identity: registered as "KVXPolyBooleanError", derived from
  // KVXBaseUnknown, framework "PolyhedralOperators".
  static const KVXMetaClass* MetaObject();
  static const KVXMetaClass* ClassMetaObject() { return MetaObject(); }
  const KVXMetaClass* GetMetaObject() const override;
  static const char* ClassName();
  static const char* ClassId() { return ClassName(); }
  // Not made through the object model: always null.
  static KVXBaseUnknown* CreateItself() { return nullptr; }

 private:
  void CopyIDs(const KVXPolyBooleanError& iOther) {
    _operandIDs[0] = iOther._operandIDs[0];
    _operandIDs[1] = iOther._operandIDs[1];
    _operatorID = iOther._operatorID;
  }

  int _operandIDs[2] = {0, 0};
  int _operatorID = 0;
};
