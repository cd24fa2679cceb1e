#pragma once
// Binary record stream over memory or a file.
//
// Every field has a fixed width and is stored little-endian whatever the host:
// long 4 bytes (signed), short 2 bytes (signed), boolean 1 byte (0 or 1),
// float 4 bytes and double 8 bytes (IEEE 754), a string as a long byte count
// followed by its bytes without the terminating zero (the count -1 stands for
// a null string). Arrays are their elements one after the other, without a
// count: the reader must know it. Labels name the fields for a reader of the
// stream; this binary form does not store them.
//
// Every write and read returns a KVXResult: 0, or a negative code when the
// stream is not open for that direction, a write fails, or fewer bytes remain
// than the field needs (a failed read consumes nothing and leaves its output
// unchanged). Readers of outside data bound their counts with
// GetRemainingLength before they allocate.
//
// A memory stream is opened for both: writes append at the end, reads go on
// from the read position. A file stream is opened for one direction only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "KVXResult.h"

class KVXMathStreamImpl;

class KVXMathStream {
 public:
  // An empty memory stream.
  KVXMathStream();
  // A memory stream holding a copy of iSize bytes at iData, to be read.
  KVXMathStream(const void* iData, std::size_t iSize);
  // Closes a file stream.
  ~KVXMathStream();
  KVXMathStream(const KVXMathStream&) = delete;
  KVXMathStream& operator=(const KVXMathStream&) = delete;

  // Turns this stream into a file stream on iPath, created (or emptied) for
  // writing or opened for reading; the former content is dropped. KVX_E_FAIL
  // when the file cannot be opened (the stream is then closed for both).
  KVXResult OpenFileForWriting(const char* iPath);
  KVXResult OpenFileForReading(const char* iPath);
  // Closes a file stream (flushing what was written): KVX_E_FAIL when that
  // fails. A memory stream stays as it is.
  KVXResult Close();

  // Version number of the records the stream holds, for writers and readers
  // whose form depends on it (not stored in the stream itself; 1 by default).
  int GetVersion() const { return _version; }
  void SetVersion(int iVersion) { _version = iVersion; }

  // Bytes the stream holds (memory) or the file's size; bytes read so far;
  // bytes left to read.
  std::size_t GetLength() const;
  std::size_t GetPosition() const { return _readPos; }
  std::size_t GetRemainingLength() const;
  // The bytes of a memory stream (null for a file stream or an empty one).
  const unsigned char* GetData() const { return _file || _bytes.empty() ? nullptr : _bytes.data(); }

  // The implementation object of the stream (never null; owned by the
  // stream): the version and single-value records for low-level writers.
  KVXMathStreamImpl* GetImpl() const { return _impl; }

  KVXResult WriteUChar(unsigned char iValue, const char* iLabel = "");
  KVXResult WriteLong(std::int32_t iValue, const char* iLabel = "");
  // Unsigned 32-bit, 4 bytes little-endian.
  KVXResult WriteULong(std::uint32_t iValue, const char* iLabel = "");
  KVXResult WriteShort(short iValue, const char* iLabel = "");
  KVXResult WriteShort(const short* iValues, int iCount, const char* iLabel = "");
  KVXResult WriteBoolean(bool iValue, const char* iLabel = "");
  KVXResult WriteFloat(float iValue, const char* iLabel = "");
  KVXResult WriteFloat(const float* iValues, int iCount, const char* iLabel = "");
  KVXResult WriteDouble(double iValue, const char* iLabel = "");
  KVXResult WriteDouble(const double* iValues, int iCount, const char* iLabel = "");
  // A null iText writes the null string.
  KVXResult WriteString(const char* iText, const char* iLabel = "");

  KVXResult ReadUChar(unsigned char& oValue, const char* iLabel = "");
  KVXResult ReadLong(std::int32_t& oValue, const char* iLabel = "");
  KVXResult ReadULong(std::uint32_t& oValue, const char* iLabel = "");
  KVXResult ReadShort(short& oValue, const char* iLabel = "");
  // Reads iCount shorts into oValues (nothing is read when fewer remain).
  KVXResult ReadShort(short* oValues, int iCount, const char* iLabel = "");
  // A byte other than 0 or 1 is refused.
  KVXResult ReadBoolean(bool& oValue, const char* iLabel = "");
  KVXResult ReadFloat(float& oValue, const char* iLabel = "");
  KVXResult ReadFloat(float* oValues, int iCount, const char* iLabel = "");
  KVXResult ReadDouble(double& oValue, const char* iLabel = "");
  KVXResult ReadDouble(double* oValues, int iCount, const char* iLabel = "");
  // oText receives a zero-terminated copy allocated with malloc, which the
  // caller frees with free, or null for the null string. A count below -1 or
  // beyond the bytes left is refused.
  KVXResult ReadString(char*& oText, const char* iLabel = "");

 private:
  KVXResult Put(const void* iBytes, std::size_t iSize);
  KVXResult Take(void* oBytes, std::size_t iSize);
  void Reset();

  std::vector<unsigned char> _bytes;
  std::FILE* _file = nullptr;
  bool _canRead = true;
  bool _canWrite = true;
  std::size_t _readPos = 0;
  std::size_t _fileLength = 0;
  int _version = 1;
  KVXMathStreamImpl* _impl;
};
