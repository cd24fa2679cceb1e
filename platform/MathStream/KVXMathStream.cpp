/*
 * Turns typed values into little-endian bytes and back, over a byte vector or a C file. Values are
 * encoded into a stack buffer and handed to Put; reads obtain bytes from Take and decode them
 * after it succeeds. ReadBoolean and ReadString also handle the read position themselves, to
 * refuse a value without using it up. _file selects the backing, _canRead and _canWrite the
 * permitted direction, and _readPos with the length bounds the reads. Both Open methods pass
 * through Reset first, so a stream has one backing at a time.
 */
#include "KVXMathStream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "KVXMathStreamImpl.h"

namespace {

// Little-endian encoding independent of the host's byte order.
template <class U>
void Encode(U iValue, unsigned char* oBytes) {
  // The lowest byte goes first: the 16-bit value 0x0102 becomes 02 01.
  for (std::size_t i = 0; i < sizeof(U); ++i) oBytes[i] = static_cast<unsigned char>((iValue >> (8 * i)) & 0xFFu);
}
template <class U>
U Decode(const unsigned char* iBytes) {
  U value = 0;
  // The byte is widened to U before the shift; left as an int it could not be shifted by up to 56
  // bits for a 64-bit value.
  for (std::size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(static_cast<U>(iBytes[i]) << (8 * i));
  return value;
}

// Copies the representation instead of converting the number: 1.0f gives 0x3F800000, stored as 00
// 00 80 3F. memcpy is used because reading a float through an integer pointer breaks the aliasing
// rules.
std::uint32_t FloatBits(float iValue) {
  std::uint32_t bits;
  std::memcpy(&bits, &iValue, sizeof bits);
  return bits;
}
float BitsFloat(std::uint32_t iBits) {
  float value;
  std::memcpy(&value, &iBits, sizeof value);
  return value;
}
std::uint64_t DoubleBits(double iValue) {
  std::uint64_t bits;
  std::memcpy(&bits, &iValue, sizeof bits);
  return bits;
}
double BitsDouble(std::uint64_t iBits) {
  double value;
  std::memcpy(&value, &iBits, sizeof value);
  return value;
}

// Writes or reads arrays in chunks so that the scratch stays small.
constexpr int kChunk = 512;

}  // namespace

// The implementation object only binds a reference to the stream here, so it can be made while the
// stream is still under construction.
KVXMathStream::KVXMathStream() : _impl(new KVXMathStreamImpl(*this)) {}

KVXMathStream::KVXMathStream(const void* iData, std::size_t iSize) : _impl(new KVXMathStreamImpl(*this)) {
  // A null pointer or a zero size leaves an empty stream, still open for both directions.
  if (iData && iSize) {
    const unsigned char* p = static_cast<const unsigned char*>(iData);
    _bytes.assign(p, p + iSize);
  }
}

// The result of Close is lost here: a writer that must know whether the last buffered bytes
// reached the file calls Close itself beforehand.
KVXMathStream::~KVXMathStream() {
  Close();
  delete _impl;
}

// Both directions stay off until an Open method succeeds, which is what leaves a stream closed
// after a failed open. _version is not touched and so carries over to the new file.
void KVXMathStream::Reset() {
  Close();
  // Swapping with an empty vector gives up the storage; clear() would be allowed to keep the
  // capacity.
  std::vector<unsigned char>().swap(_bytes);
  _readPos = 0;
  _fileLength = 0;
  _canRead = _canWrite = false;
}

KVXResult KVXMathStream::OpenFileForWriting(const char* iPath) {
  Reset();
  if (!iPath || !*iPath) return KVX_E_FAIL;
  _file = std::fopen(iPath, "wb");
  if (!_file) return KVX_E_FAIL;
  _canWrite = true;
  return KVX_S_OK;
}

KVXResult KVXMathStream::OpenFileForReading(const char* iPath) {
  Reset();
  if (!iPath || !*iPath) return KVX_E_FAIL;
  _file = std::fopen(iPath, "rb");
  if (!_file) return KVX_E_FAIL;
  // The value -1 covers both a failed seek and ftell's own error return, so one test below catches
  // either.
  long size = -1;
  if (std::fseek(_file, 0, SEEK_END) == 0) size = std::ftell(_file);
  // The file must be back at its start, since _readPos is 0 and Take reads from wherever the file
  // stands.
  if (size < 0 || std::fseek(_file, 0, SEEK_SET) != 0) {
    std::fclose(_file);
    _file = nullptr;
    return KVX_E_FAIL;
  }
  _fileLength = static_cast<std::size_t>(size);
  _canRead = true;
  return KVX_S_OK;
}

KVXResult KVXMathStream::Close() {
  // A memory stream leaves here with its direction flags intact, and so remains usable after
  // Close.
  if (!_file) return KVX_S_OK;
  const bool ok = std::fclose(_file) == 0;
  // Cleared even when fclose fails, because the handle may not be used or closed again after that
  // call.
  _file = nullptr;
  _canRead = _canWrite = false;
  return ok ? KVX_S_OK : KVX_E_FAIL;
}

// For a file being written this is the number of bytes accepted so far. Once the file is closed
// the empty vector answers, giving 0.
std::size_t KVXMathStream::GetLength() const { return _file ? _fileLength : _bytes.size(); }

std::size_t KVXMathStream::GetRemainingLength() const {
  const std::size_t length = GetLength();
  // The comparison comes before the subtraction because the lengths are unsigned and would wrap
  // round. A stream not open for reading has 0 bytes left.
  return _canRead && _readPos < length ? length - _readPos : 0;
}

// Common end of the write methods. An empty write succeeds without looking at iBytes, but only on
// a stream open for writing.
KVXResult KVXMathStream::Put(const void* iBytes, std::size_t iSize) {
  if (!_canWrite) return KVX_E_FAIL;
  if (iSize == 0) return KVX_S_OK;
  if (_file) {
    if (std::fwrite(iBytes, 1, iSize, _file) != iSize) return KVX_E_FAIL;
    _fileLength += iSize;
    return KVX_S_OK;
  }
  // Running out of memory while the vector grows becomes a result code, so no exception leaves the
  // write methods.
  try {
    const unsigned char* p = static_cast<const unsigned char*>(iBytes);
    _bytes.insert(_bytes.end(), p, p + iSize);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

// The length is checked before anything is copied, and _readPos advances only after the full
// amount has arrived. When a file delivers less than its recorded size, the length is cut to
// _readPos, so the remaining length is 0 and later non-empty reads fail at the first test.
KVXResult KVXMathStream::Take(void* oBytes, std::size_t iSize) {
  if (!_canRead || iSize > GetRemainingLength()) return KVX_E_FAIL;
  if (iSize == 0) return KVX_S_OK;
  if (_file) {
    if (std::fread(oBytes, 1, iSize, _file) != iSize) {
      // The file changed under the stream: nothing more can be trusted.
      _fileLength = _readPos;
      return KVX_E_FAIL;
    }
  } else {
    std::memcpy(oBytes, _bytes.data() + _readPos, iSize);
  }
  _readPos += iSize;
  return KVX_S_OK;
}

KVXResult KVXMathStream::WriteUChar(unsigned char iValue, const char*) { return Put(&iValue, 1); }

KVXResult KVXMathStream::ReadUChar(unsigned char& oValue, const char*) { return Take(&oValue, 1); }

KVXResult KVXMathStream::WriteLong(std::int32_t iValue, const char*) {
  unsigned char b[4];
  // The cast to unsigned keeps the two's complement pattern and makes the shifts well defined: -1
  // is stored as FF FF FF FF.
  Encode(static_cast<std::uint32_t>(iValue), b);
  return Put(b, sizeof b);
}

KVXResult KVXMathStream::WriteULong(std::uint32_t iValue, const char*) {
  unsigned char b[4];
  Encode(iValue, b);
  return Put(b, sizeof b);
}

KVXResult KVXMathStream::WriteShort(short iValue, const char*) {
  unsigned char b[2];
  Encode(static_cast<std::uint16_t>(iValue), b);
  return Put(b, sizeof b);
}

// Encodes up to kChunk elements per pass: 1300 shorts go out as 512, 512 and 276. Chunks already
// written stay in the stream when a later one fails. The float and double arrays work alike, with
// 4 and 8 bytes per element.
KVXResult KVXMathStream::WriteShort(const short* iValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !iValues)) return KVX_E_FAIL;
  unsigned char b[2 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    for (int i = 0; i < n; ++i) Encode(static_cast<std::uint16_t>(iValues[done + i]), b + 2 * i);
    const KVXResult r = Put(b, 2u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::WriteBoolean(bool iValue, const char*) {
  const unsigned char b = iValue ? 1 : 0;
  return Put(&b, 1);
}

KVXResult KVXMathStream::WriteFloat(float iValue, const char*) {
  unsigned char b[4];
  Encode(FloatBits(iValue), b);
  return Put(b, sizeof b);
}

KVXResult KVXMathStream::WriteFloat(const float* iValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !iValues)) return KVX_E_FAIL;
  unsigned char b[4 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    for (int i = 0; i < n; ++i) Encode(FloatBits(iValues[done + i]), b + 4 * i);
    const KVXResult r = Put(b, 4u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::WriteDouble(double iValue, const char*) {
  unsigned char b[8];
  Encode(DoubleBits(iValue), b);
  return Put(b, sizeof b);
}

KVXResult KVXMathStream::WriteDouble(const double* iValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !iValues)) return KVX_E_FAIL;
  unsigned char b[8 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    for (int i = 0; i < n; ++i) Encode(DoubleBits(iValues[done + i]), b + 8 * i);
    const KVXResult r = Put(b, 8u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::WriteString(const char* iText, const char*) {
  // Null and empty stay distinct: null is the count -1 alone, "" is the count 0 with no bytes
  // after it.
  if (!iText) return WriteLong(-1);
  const std::size_t n = std::strlen(iText);
  // The count is a signed 32-bit field, so a longer text is refused before anything is written.
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return KVX_E_FAIL;
  const KVXResult r = WriteLong(static_cast<std::int32_t>(n));
  if (r < 0) return r;
  return Put(iText, n);
}

KVXResult KVXMathStream::ReadLong(std::int32_t& oValue, const char*) {
  unsigned char b[4];
  const KVXResult r = Take(b, sizeof b);
  // The output is assigned only on success, so a caller's default survives a failed read.
  if (r >= 0) oValue = static_cast<std::int32_t>(Decode<std::uint32_t>(b));
  return r;
}

KVXResult KVXMathStream::ReadULong(std::uint32_t& oValue, const char*) {
  unsigned char b[4];
  const KVXResult r = Take(b, sizeof b);
  if (r >= 0) oValue = Decode<std::uint32_t>(b);
  return r;
}

KVXResult KVXMathStream::ReadShort(short& oValue, const char*) {
  unsigned char b[2];
  const KVXResult r = Take(b, sizeof b);
  if (r >= 0) oValue = static_cast<short>(Decode<std::uint16_t>(b));
  return r;
}

KVXResult KVXMathStream::ReadShort(short* oValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !oValues)) return KVX_E_FAIL;
  // The whole array is checked against the remaining length first, so a stream that is too short
  // is refused before the first element is stored. The other array reads do the same with their
  // own widths.
  if (2u * static_cast<std::size_t>(iCount) > GetRemainingLength()) return KVX_E_FAIL;
  unsigned char b[2 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    const KVXResult r = Take(b, 2u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    for (int i = 0; i < n; ++i) oValues[done + i] = static_cast<short>(Decode<std::uint16_t>(b + 2 * i));
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::ReadBoolean(bool& oValue, const char*) {
  if (!_canRead || GetRemainingLength() < 1) return KVX_E_FAIL;
  unsigned char b = 0;
  // In memory the byte is examined before _readPos moves, so a refused value stays unread.
  if (!_file) {
    b = _bytes[_readPos];
    if (b > 1) return KVX_E_FAIL;
    ++_readPos;
  } else {
    const KVXResult r = Take(&b, 1);
    if (r < 0) return r;
    if (b > 1) return KVX_E_FAIL;
  }
  oValue = b == 1;
  return KVX_S_OK;
}

KVXResult KVXMathStream::ReadFloat(float& oValue, const char*) {
  unsigned char b[4];
  const KVXResult r = Take(b, sizeof b);
  if (r >= 0) oValue = BitsFloat(Decode<std::uint32_t>(b));
  return r;
}

KVXResult KVXMathStream::ReadFloat(float* oValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !oValues)) return KVX_E_FAIL;
  if (4u * static_cast<std::size_t>(iCount) > GetRemainingLength()) return KVX_E_FAIL;
  unsigned char b[4 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    const KVXResult r = Take(b, 4u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    for (int i = 0; i < n; ++i) oValues[done + i] = BitsFloat(Decode<std::uint32_t>(b + 4 * i));
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::ReadDouble(double& oValue, const char*) {
  unsigned char b[8];
  const KVXResult r = Take(b, sizeof b);
  if (r >= 0) oValue = BitsDouble(Decode<std::uint64_t>(b));
  return r;
}

KVXResult KVXMathStream::ReadDouble(double* oValues, int iCount, const char*) {
  if (iCount < 0 || (iCount > 0 && !oValues)) return KVX_E_FAIL;
  if (8u * static_cast<std::size_t>(iCount) > GetRemainingLength()) return KVX_E_FAIL;
  unsigned char b[8 * kChunk];
  for (int done = 0; done < iCount;) {
    const int n = iCount - done < kChunk ? iCount - done : kChunk;
    const KVXResult r = Take(b, 8u * static_cast<std::size_t>(n));
    if (r < 0) return r;
    for (int i = 0; i < n; ++i) oValues[done + i] = BitsDouble(Decode<std::uint64_t>(b + 8 * i));
    done += n;
  }
  return KVX_S_OK;
}

KVXResult KVXMathStream::ReadString(char*& oText, const char*) {
  if (!_canRead || GetRemainingLength() < 4) return KVX_E_FAIL;
  // Remembers where the count begins, so that the position can go back there if the count is
  // refused.
  const std::size_t start = _readPos;
  std::int32_t n = 0;
  KVXResult r = ReadLong(n);
  if (r < 0) return r;
  // Tested before the general check on negative counts, which would otherwise refuse the null
  // string.
  if (n == -1) {
    oText = nullptr;
    return KVX_S_OK;
  }
  // Checking against the bytes left also bounds the allocation: a count of 10 with 3 bytes
  // remaining is refused before malloc is called.
  if (n < 0 || static_cast<std::size_t>(n) > GetRemainingLength()) {
    // Give the count back so that a refused string consumes nothing.
    if (!_file) _readPos = start;
    else if (std::fseek(_file, static_cast<long>(start), SEEK_SET) == 0) _readPos = start;
    return KVX_E_FAIL;
  }
  // The extra byte holds the terminator, so a count of 0 still yields an allocated "" and not
  // null.
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
  if (!text) return KVX_E_OUTOFMEMORY;
  r = Take(text, static_cast<std::size_t>(n));
  // The buffer is still private to this method, so it is freed here and oText keeps its former
  // value.
  if (r < 0) {
    std::free(text);
    return r;
  }
  text[n] = '\0';
  oText = text;
  return KVX_S_OK;
}
