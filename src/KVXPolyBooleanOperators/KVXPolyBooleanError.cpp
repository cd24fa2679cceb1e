/*
 * Keeps an error as three numbers, one for the operator and one per operand, and folds them into a
 * single identifier on demand. The constructor works the other way and splits a combined
 * identifier into operand states. GetNLSMessage goes from the folded identifier to a catalogue key
 * and then to text. Operand states outrank the operator's number, which shows only when neither
 * operand is open or bad.
 */
#include "KVXPolyBooleanError.h"

#include "KVXMsgCatalog.h"

namespace {
constexpr int kOpen = 3;
constexpr int kBad = 7;
}  // namespace

// The operator's number keeps iID even in the operand cases, so after KVXPolyBooleanError(4) GetID
// still gives 4 when operand 0 is set back to 0.
KVXPolyBooleanError::KVXPolyBooleanError(int iID) : _operatorID(iID) {
  switch (iID) {
    case 4:
      _operandIDs[0] = kOpen;
      break;
    case 5:
      _operandIDs[1] = kOpen;
      break;
    case 6:
      _operandIDs[0] = _operandIDs[1] = kOpen;
      break;
    case 8:
      _operandIDs[0] = kBad;
      break;
    case 9:
      _operandIDs[1] = kBad;
      break;
    case 10:
      _operandIDs[0] = _operandIDs[1] = kBad;
      break;
    default:
      break;
  }
}

void KVXPolyBooleanError::SetOperandErrorID(int iOperand, int iID) {
  if (iOperand == 0 || iOperand == 1) _operandIDs[iOperand] = iID;
}

int KVXPolyBooleanError::GetOperandErrorID(int iOperand) const {
  return iOperand == 0 || iOperand == 1 ? _operandIDs[iOperand] : 0;
}

int KVXPolyBooleanError::GetID() const {
  const int a = _operandIDs[0];
  const int b = _operandIDs[1];
  int id = 0;
  if (a == kOpen) {
    id = b == kOpen ? 6 : 4;
  } else {
    id = b == kOpen ? 5 : _operatorID;
    // A bad first operand decides at once and hides an open second one: a = 7, b = 3 gives 8,
    // whereas a = 3, b = 7 falls through to 9.
    if (a == kBad) return b == kBad ? 10 : 8;
  }
  return b == kBad ? 9 : id;
}

const char* KVXPolyBooleanError::GetMessageKey(int iID) {
  switch (iID) {
    case 0:
      return "BooleanOperators.Error.NoError";
    case 1:
      return "BooleanOperators.Error.Memory";
    case 2:
      return "BooleanOperators.Error.Partition";
    case 4:
      return "BooleanOperators.Error.FirstOperandOpen";
    case 5:
      return "BooleanOperators.Error.SecondOperandOpen";
    case 6:
      return "BooleanOperators.Error.BothOperandsOpen";
    case 8:
      return "BooleanOperators.Error.FirstOperandBad";
    case 9:
      return "BooleanOperators.Error.SecondOperandBad";
    case 10:
      return "BooleanOperators.Error.BothOperandsBad";
    default:
      return nullptr;
  }
}

KVXUnicodeString KVXPolyBooleanError::GetNLSMessage() const {
  const char* key = GetMessageKey(GetID());
  if (!key) return KVXUnicodeString();
  return KVXMsgCatalog::BuildMessage("KVXPolyhedralOperators", key, nullptr, 0, KVXUnicodeString(), nullptr);
}

const KVXMetaClass* KVXPolyBooleanError::MetaObject() {
  // A local static, so the record is retrieved on the first call and reused afterwards.
  static const KVXMetaClass* record =
      fct_RetrieveMetaObject("KVXPolyBooleanError", 1, KVXBaseUnknown::ClassMetaObject(), "KVXNull",
                             "PolyhedralOperators", static_cast<int>(sizeof(KVXPolyBooleanError)));
  return record;
}

const KVXMetaClass* KVXPolyBooleanError::GetMetaObject() const { return MetaObject(); }

const char* KVXPolyBooleanError::ClassName() { return MetaObject()->GetName(); }
