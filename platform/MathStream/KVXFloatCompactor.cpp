/*
 * Turns each float into one to five bytes on the stream and back, by way of its bit difference
 * from a prediction. Nothing is buffered between calls, so values must be read in the order they
 * were written, each with its own prediction.
 */
#include "KVXFloatCompactor.h"

#include <cstdint>
#include <cstring>

#include "KVXMathStreamImpl.h"

KVXFloatCompactor::KVXFloatCompactor(KVXMathStreamImpl* iStream, int iFlowType)
    : _stream(iStream), _flowType(iFlowType) {}

KVXResult KVXFloatCompactor::WriteFloatWithRef(float iValue, float iReference, int, int, int) {
  if (!_stream || _flowType != 0 || _closed) return KVX_E_FAIL;
  std::uint32_t a = 0, b = 0;
  std::memcpy(&a, &iValue, sizeof a);
  std::memcpy(&b, &iReference, sizeof b);
  std::uint32_t residual = a ^ b;
  // Runs at least once, so an exact prediction still writes one zero byte. For 1.5 against 1.0 the
  // residual is 0x00400000, written as 80 80 80 02.
  do {
    unsigned char byte = static_cast<unsigned char>(residual & 0x7Fu);
    residual >>= 7;
    if (residual) byte |= 0x80u;
    const KVXResult r = _stream->WriteUChar(byte);
    // Bytes already accepted for this value are not taken back.
    if (r < 0) return r;
  } while (residual);
  return KVX_S_OK;
}

KVXResult KVXFloatCompactor::ReadFloatWithRef(float iReference, int, int, float& oValue) {
  if (!_stream || _flowType != 1) return KVX_E_FAIL;
  std::uint32_t residual = 0;
  for (int group = 0;; ++group) {
    if (group == 5) return KVX_E_FAIL;
    unsigned char byte = 0;
    if (_stream->ReadUChar(byte) < 0) return KVX_E_FAIL;
    // The fifth group holds the top 4 bits only.
    if (group == 4 && (byte & 0xF0u)) return KVX_E_FAIL;
    residual |= static_cast<std::uint32_t>(byte & 0x7Fu) << (7 * group);
    if (!(byte & 0x80u)) break;
  }
  std::uint32_t b = 0;
  std::memcpy(&b, &iReference, sizeof b);
  const std::uint32_t a = residual ^ b;
  std::memcpy(&oValue, &a, sizeof oValue);
  return KVX_S_OK;
}

KVXResult KVXFloatCompactor::EndWrite() {
  if (!_stream || _flowType != 0 || _closed) return KVX_E_FAIL;
  _closed = true;
  return KVX_S_OK;
}
