#pragma once
// Bit packer over a KVXMathStream: one bit section at a time, bits packed most
// significant first into bytes written with WriteUChar (read with ReadUChar).
// Bit k of a code lies in byte k / 8 under the mask 0x80 >> (k mod 8). Results:
// 0 success, 1 a call outside its section or without stream or buffer, or a
// failed stream record.
#include <cstddef>

class KVXMathStream;

class KVXPolyMeshBitStream {
 public:
  // iMode 0 writes, 1 reads. The stream is not owned.
  KVXPolyMeshBitStream(KVXMathStream* iStream, int iMode);
  virtual ~KVXPolyMeshBitStream() = default;

  // 1 when already open.
  int BeginBits();
  // 1 when not open; in write mode flushes the current byte when it holds a bit.
  int EndBits();
  // Packs the first iNbBits bits of iBytes.
  int WriteBits(const unsigned char* iBytes, int iNbBits);
  // Unpacks iNbBits bits into the ceil(iNbBits / 8) bytes of oBytes.
  int ReadBits(int iNbBits, unsigned char* oBytes);
  // Reads a single bit (0 or 1) into oBit.
  int ReadBit(int& oBit);

  int WriteLong(int iValue);
  int ReadLong(int& oValue);
  int WriteFloat(const float* iValues, int iCount);
  int ReadFloat(float* oValues, int iCount);
  std::size_t GetLength() const;
  KVXMathStream* GetStream() const { return _stream; }

 private:
  KVXMathStream* _stream;
  int _mode;
  unsigned char _byte = 0;
  short _bit;
  int _open = 0;
};
