#pragma once
// Compact coding of floats against a prediction, on a stream's implementation
// object. A compactor serves one flow: writing (flow type 0) or reading (flow
// type 1). Each value is coded as the exclusive or of its bits with the bits of
// its prediction, in 7-bit groups from the lowest (a set top bit announces
// another group, five groups at most): a good prediction shares the sign, the
// exponent and the leading mantissa bits, and costs one or two bytes. The round
// trip is exact for every float, NaN and infinities included, whatever the
// prediction, as long as the reader passes the prediction the writer passed.
#include "KVXResult.h"

class KVXMathStreamImpl;

class KVXFloatCompactor {
 public:
  KVXFloatCompactor(KVXMathStreamImpl* iStream, int iFlowType);
  KVXFloatCompactor(const KVXFloatCompactor&) = delete;
  KVXFloatCompactor& operator=(const KVXFloatCompactor&) = delete;
  ~KVXFloatCompactor() = default;

  // Writes iValue against iReference. The three trailing arguments select the
  // coding variants of the platform; this one codes every call the same way.
  // KVX_E_FAIL without stream, on a read flow, after EndWrite, or when the
  // stream refuses the bytes.
  KVXResult WriteFloatWithRef(float iValue, float iReference, int iMode, int iOption, int iScale);
  // Reads the value written against iReference. KVX_E_FAIL without stream, on
  // a write flow, when the stream ends inside the code or the code is longer
  // than a float (oValue is then left unchanged).
  KVXResult ReadFloatWithRef(float iReference, int iMode, int iOption, float& oValue);
  // Closes the write flow. KVX_E_FAIL on a read flow or when already closed.
  KVXResult EndWrite();

 private:
  KVXMathStreamImpl* _stream;
  int _flowType;
  bool _closed = false;
};
