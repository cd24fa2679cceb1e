// The record form of a linear shape set, and the two exported factories.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyCorrectiveShapeLinear.h"

namespace {

// Newest body layout that Unstream accepts. A version 0 body starts straight with the shape count,
// while version 1 puts the name flag, the optional name and the tag before it.
constexpr short kVersion = 1;

// Frees a string that the stream allocated with malloc.
struct FreeString {
  void operator()(char* p) const { std::free(p); }
};
using StreamString = std::unique_ptr<char, FreeString>;

}  // namespace

// Writes the type name first, which KVXUnstreamPolyCorrectiveShape consumes to pick the class,
// then the body in the exact order Unstream reads it. Both must change together, with a new
// version number when the layout changes. The weights and the base surface are not part of the
// record.
KVXResult KVXPolyCorrectiveShapeLinear::Stream(KVXMathStream& ioStream) const {
  if (_vertexLists.empty() || _targets.empty()) return KVX_E_FAIL;
  // Checked before the first write, so a refused set leaves the stream untouched. Each vertex
  // needs three coordinates: a list of 4 vertices must come with 12 target values.
  for (int s = 0; s < _count; ++s)
    if (_targets[static_cast<std::size_t>(s)].Size() != 3 * _vertexLists[static_cast<std::size_t>(s)].Size()) {
      KVXGMQOutput::GetOut() << " Error  streamed not done for consistancy request" << "\n";
      return KVX_E_FAIL;
    }
  // One flag covers the whole set, so a single shape with a wrong normal count drops the normals
  // of every shape. The positions are still written, and the call can succeed with a warning.
  bool withNormals = !_normalTargets.empty();
  for (int s = 0; s < _count && withNormals; ++s)
    if (_normalTargets[static_cast<std::size_t>(s)].Size() != 3 * _vertexLists[static_cast<std::size_t>(s)].Size())
      withNormals = false;

  KVXResult r = ioStream.WriteString(kTypeName, "");
  if (r >= 0) r = ioStream.WriteShort(kVersion, "");
  if (r >= 0) r = ioStream.WriteBoolean(_hasName, "");
  if (r >= 0 && _hasName) r = ioStream.WriteString(_name.c_str(), "");
  if (r >= 0) r = ioStream.WriteShort(_tag, "");
  if (r >= 0) r = ioStream.WriteLong(_count, "");
  if (r >= 0) r = ioStream.WriteBoolean(withNormals, "");
  for (int s = 0; s < _count && r >= 0; ++s) {
    const KVXRawCollint& ids = _vertexLists[static_cast<std::size_t>(s)];
    r = ioStream.WriteLong(ids.Size(), "");
    // The collection's operator[] counts from 1, unlike the vectors around it.
    for (int j = 1; j <= ids.Size() && r >= 0; ++j) r = ioStream.WriteLong(ids[j], "");
    if (r >= 0) r = ioStream.WriteDouble(_targets[static_cast<std::size_t>(s)].Data(), 3 * ids.Size(), "");
    if (r >= 0 && withNormals)
      r = ioStream.WriteDouble(_normalTargets[static_cast<std::size_t>(s)].Data(), 3 * ids.Size(), "");
  }
  if (r < 0) return KVX_E_FAIL;
  if (!_normalTargets.empty() && !withNormals)
    KVXGMQOutput::GetOut() << " Warning Normal are not streamed for consistancy request" << "\n";
  return KVX_S_OK;
}

KVXResult KVXPolyCorrectiveShapeLinear::Unstream(KVXMathStream& ioStream) {
  short version = 0;
  if (ioStream.ReadShort(version, "") < 0 || version < 0 || version > kVersion) return KVX_E_FAIL;
  if (version >= 1) {
    bool hasName = false;
    if (ioStream.ReadBoolean(hasName, "") < 0) return KVX_E_FAIL;
    if (hasName) {
      char* text = nullptr;
      if (ioStream.ReadString(text, "") < 0) return KVX_E_FAIL;
      const StreamString name(text);
      if (name && *name) {
        _name = name.get();
        _hasName = true;
      }
    }
    // A version 0 body leaves the tag at 0 and the set unnamed.
    if (ioStream.ReadShort(_tag, "") < 0) return KVX_E_FAIL;
  }
  std::int32_t count = 0;
  bool withNormals = false;
  if (ioStream.ReadLong(count, "") < 0 || ioStream.ReadBoolean(withNormals, "") < 0) return KVX_E_FAIL;
  // Each shape takes at least its vertex count (4 bytes): a larger count cannot
  // be in the stream.
  if (count < 0 || static_cast<std::size_t>(count) > ioStream.GetRemainingLength() / 4) return KVX_E_FAIL;
  _vertexLists.assign(static_cast<std::size_t>(count), KVXRawCollint());
  _targets.assign(static_cast<std::size_t>(count), KVXRawColldouble());
  if (withNormals) _normalTargets.assign(static_cast<std::size_t>(count), KVXRawColldouble());
  // Bytes one vertex takes: a 4-byte id, three 8-byte coordinates and, if present, three normal
  // components, so 28 or 52. With 280 bytes left and no normals, n may be at most 10. The bound is
  // checked before Reserve so that a corrupt count cannot ask for a huge allocation.
  const std::size_t bytesPerVertex = 4 + 24 + (withNormals ? 24 : 0);
  for (int s = 0; s < count; ++s) {
    std::int32_t n = 0;
    if (ioStream.ReadLong(n, "") < 0) return KVX_E_FAIL;
    if (n < 0 || static_cast<std::size_t>(n) > ioStream.GetRemainingLength() / bytesPerVertex) return KVX_E_FAIL;
    KVXRawCollint& ids = _vertexLists[static_cast<std::size_t>(s)];
    ids.Reserve(n);
    for (int j = 0; j < n; ++j) {
      std::int32_t v = 0;
      if (ioStream.ReadLong(v, "") < 0) return KVX_E_FAIL;
      ids.Append(v);
    }
    KVXRawColldouble& targets = _targets[static_cast<std::size_t>(s)];
    targets.Size(3 * n);
    if (ioStream.ReadDouble(targets.Data(), 3 * n, "") < 0) return KVX_E_FAIL;
    if (withNormals) {
      KVXRawColldouble& normals = _normalTargets[static_cast<std::size_t>(s)];
      normals.Size(3 * n);
      if (ioStream.ReadDouble(normals.Data(), 3 * n, "") < 0) return KVX_E_FAIL;
    }
  }
  // Set last, so a body that fails midway leaves the count at 0. The weights start at zero, as
  // they are not in the record.
  _count = count;
  if (count >= 1) _weights.assign(static_cast<std::size_t>(count), 0.0);
  return KVX_S_OK;
}

KVXPolyCorrectiveShape* KVXCreateKVXPolyCorrectiveShapeLinear(int iCount, const KVXRawCollint* iVertexLists,
                                                            const KVXRawColldouble* iTargets,
                                                            const KVXRawColldouble* iNormalTargets, short iTag,
                                                            const char* iName) {
  KVXPolyCorrectiveShapeLinear* shape = new (std::nothrow) KVXPolyCorrectiveShapeLinear();
  if (!shape) return nullptr;
  bool ok = false;
  // An allocation failure becomes a null result instead of an exception that would leak the new
  // set.
  try {
    ok = shape->Init(iCount, iVertexLists, iTargets, iNormalTargets, iTag, iName);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    // The destructor is private, so a failed set goes through Release rather than delete.
    shape->Release();
    return nullptr;
  }
  return shape;
}

KVXPolyCorrectiveShape* KVXUnstreamPolyCorrectiveShape(KVXMathStream& ioStream) {
  char* text = nullptr;
  if (ioStream.ReadString(text, "") < 0 || !text) return nullptr;
  // Owns the text from here on, so that every return below frees it.
  const StreamString type(text);
  if (std::strcmp(type.get(), KVXPolyCorrectiveShapeLinear::kTypeName) != 0) {
    KVXGMQOutput::GetOut() << "PolyCorrectiveShape's type is unknown!" << "\n";
    return nullptr;
  }
  KVXPolyCorrectiveShapeLinear* shape = new (std::nothrow) KVXPolyCorrectiveShapeLinear();
  if (!shape) return nullptr;
  KVXResult r = KVX_E_FAIL;
  try {
    r = shape->Unstream(ioStream);
  } catch (const std::bad_alloc&) {
    r = KVX_E_OUTOFMEMORY;
  }
  if (r < 0) {
    // A body that does not read in full is dropped rather than handed out half-made.
    KVXGMQOutput::GetOut() << " ERROR in KVXPolyCorrectiveShapeLinear UNSTREAM !!!" << "\n";
    shape->Release();
    return nullptr;
  }
  return shape;
}
