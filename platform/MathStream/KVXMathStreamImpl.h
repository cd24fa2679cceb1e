#pragma once
// The implementation object behind a KVXMathStream: what low-level writers
// (KVXFloatCompactor, the compressed mesh forms) need of the stream without
// its typed array records: the version of the records and single floats.
// Owned by its stream, which it serves; it lives exactly as long.
#include "KVXMathStream.h"

class KVXMathStreamImpl {
 public:
  explicit KVXMathStreamImpl(KVXMathStream& iStream) : _stream(iStream) {}
  KVXMathStreamImpl(const KVXMathStreamImpl&) = delete;
  KVXMathStreamImpl& operator=(const KVXMathStreamImpl&) = delete;

  KVXMathStream& GetStream() const { return _stream; }
  // The stream's version (KVXMathStream::GetVersion).
  int GetVersion() const { return _stream.GetVersion(); }

  KVXResult WriteFloat(float iValue, const char* iLabel = "") { return _stream.WriteFloat(iValue, iLabel); }
  KVXResult ReadFloat(float& oValue, const char* iLabel = "") { return _stream.ReadFloat(oValue, iLabel); }
  KVXResult WriteUChar(unsigned char iValue, const char* iLabel = "") { return _stream.WriteUChar(iValue, iLabel); }
  KVXResult ReadUChar(unsigned char& oValue, const char* iLabel = "") { return _stream.ReadUChar(oValue, iLabel); }

 private:
  KVXMathStream& _stream;
};
