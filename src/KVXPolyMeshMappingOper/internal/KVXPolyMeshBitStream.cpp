/*
 * Keeps one byte between the caller's bits and the stream: writing fills it and sends it on when
 * full, reading fetches it and hands out its bits. BeginBits and EndBits bracket the bit calls,
 * while whole longs and floats are accepted only between sections, since they would otherwise
 * overtake bits still held in the byte.
 */
#include "KVXPolyMeshBitStream.h"

#include <cstdint>

#include "KVXMathStream.h"

// In read mode 8 means that the byte is used up, so the first ReadBit fetches a new one.
KVXPolyMeshBitStream::KVXPolyMeshBitStream(KVXMathStream* iStream, int iMode)
    : _stream(iStream), _mode(iMode), _bit(static_cast<short>(iMode == 0 ? 0 : 8)) {}

int KVXPolyMeshBitStream::BeginBits() {
  if (_open) return 1;
  _open = 1;
  return 0;
}

int KVXPolyMeshBitStream::EndBits() {
  if (!_open) return 1;
  int result = 0;
  if (_mode == 0) {
    // The unused low bits of the last byte go out as zeros. After 10 bits, WriteBits has sent one
    // byte and this sends the second, which holds 2 bits.
    if (_bit > 0 && (!_stream || _stream->WriteUChar(_byte) < 0)) result = 1;
    _byte = 0;
    _bit = 0;
  } else {
    // The rest of the byte is dropped, so the next section starts on a fresh byte, as it does when
    // written.
    _byte = 0;
    _bit = 8;
  }
  _open = 0;
  return result;
}

int KVXPolyMeshBitStream::WriteBits(const unsigned char* iBytes, int iNbBits) {
  if (!_open || !iBytes || !_stream || _mode != 0) return 1;
  for (int k = 0; k < iNbBits; ++k) {
    // A full byte waits here until another bit arrives; if none does, EndBits sends it.
    if (_bit >= 8) {
      if (_stream->WriteUChar(_byte) < 0) return 1;
      _byte = 0;
      _bit = 0;
    }
    if (iBytes[k / 8] & (0x80u >> (k % 8))) _byte = static_cast<unsigned char>(_byte | (0x80u >> _bit));
    ++_bit;
  }
  return 0;
}

int KVXPolyMeshBitStream::ReadBit(int& oBit) {
  if (!_open || !_stream || _mode != 1) return 1;
  if (_bit > 7) {
    if (_stream->ReadUChar(_byte) < 0) return 1;
    _bit = 0;
  }
  oBit = (_byte & (0x80u >> _bit)) ? 1 : 0;
  ++_bit;
  return 0;
}

int KVXPolyMeshBitStream::ReadBits(int iNbBits, unsigned char* oBytes) {
  if (!_open || !oBytes || !_stream || _mode != 1) return 1;
  for (int k = 0; k < iNbBits; ++k) {
    // Clearing each byte at its first bit leaves zeros after the last bit read, whatever the
    // buffer held.
    if (k % 8 == 0) oBytes[k / 8] = 0;
    int bit = 0;
    if (ReadBit(bit)) return 1;
    if (bit) oBytes[k / 8] = static_cast<unsigned char>(oBytes[k / 8] | (0x80u >> (k % 8)));
  }
  return 0;
}

int KVXPolyMeshBitStream::WriteLong(int iValue) {
  if (_open || !_stream) return 1;
  return _stream->WriteLong(iValue, "") < 0 ? 1 : 0;
}

int KVXPolyMeshBitStream::ReadLong(int& oValue) {
  if (_open || !_stream) return 1;
  std::int32_t v = 0;
  if (_stream->ReadLong(v, "") < 0) return 1;
  oValue = v;
  return 0;
}

int KVXPolyMeshBitStream::WriteFloat(const float* iValues, int iCount) {
  if (_open || !_stream || !iValues) return 1;
  return _stream->WriteFloat(iValues, iCount, "") < 0 ? 1 : 0;
}

int KVXPolyMeshBitStream::ReadFloat(float* oValues, int iCount) {
  if (_open || !_stream || !oValues) return 1;
  return _stream->ReadFloat(oValues, iCount, "") < 0 ? 1 : 0;
}

std::size_t KVXPolyMeshBitStream::GetLength() const { return _stream ? _stream->GetLength() : 0; }
