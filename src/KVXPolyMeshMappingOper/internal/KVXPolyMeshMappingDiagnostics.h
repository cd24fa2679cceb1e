#pragma once
// Diagnostic lines of the mapping module, all on KVXGMQOutput::GetOut():
// the located line "<message> in <file> (<line>)", the null-object line
// " Ptr null in <file> (<line>)", and the compressor's two forms
// "*** PolyMeshMappingFunc ERROR :  <message> in <file>(<line>)" and
// "*** PolyMeshMappingFunc ERROR : Ptr null found in <file> at line <line>".
#include "KVXGMQOutput.h"

namespace kvxmapping {

constexpr const char* BaseName(const char* iPath) {
  const char* name = iPath;
  for (const char* p = iPath; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

inline void LocatedLine(const char* iMessage, const char* iFile, int iLine) {
  KVXGMQOutput::GetOut() << iMessage << " in " << BaseName(iFile) << " (" << iLine << ")\n";
}
inline void NullLine(const char* iFile, int iLine) {
  KVXGMQOutput::GetOut() << " Ptr null in " << BaseName(iFile) << " (" << iLine << ")\n";
}
inline void CompressorError(const char* iMessage, const char* iFile, int iLine) {
  KVXGMQOutput::GetOut() << "*** PolyMeshMappingFunc ERROR :  " << iMessage << " in " << BaseName(iFile) << "(" << iLine
                         << ")\n";
}
inline void CompressorNull(const char* iFile, int iLine) {
  KVXGMQOutput::GetOut() << "*** PolyMeshMappingFunc ERROR : Ptr null found in " << BaseName(iFile) << " at line "
                         << iLine << "\n";
}

}  // namespace kvxmapping

#define KVX_MAPPING_LINE(msg) kvxmapping::LocatedLine(msg, __FILE__, __LINE__)
#define KVX_MAPPING_NULL() kvxmapping::NullLine(__FILE__, __LINE__)
#define KVX_COMPRESSOR_ERROR(msg) kvxmapping::CompressorError(msg, __FILE__, __LINE__)
#define KVX_COMPRESSOR_NULL() kvxmapping::CompressorNull(__FILE__, __LINE__)
