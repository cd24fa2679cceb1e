/*
 * Keeps one heap-allocated record of bone ids and weights per vertex in a table of raw pointers
 * that the layer owns. SetWeights, CopyAll and Unstream each hold a new record in a unique_ptr and
 * let go of it only after the table has taken it, so a failed insertion leaks nothing. DeleteAll
 * is the one place that frees records, and the destructor, assignment and failure paths go through
 * it. Stream and Unstream share one binary layout, so a change in one needs the matching change in
 * the other.
 */
#include "KVXPolySurfaceVertexSkinLayer.h"

#include <cstdint>
#include <new>

KVXPolySurfaceVertexSkinWeights::KVXPolySurfaceVertexSkinWeights(const KVXPolySurfaceVertexSkinWeights& iOther)
    : _count(iOther._count) {
  // Arrays are copied only when both exist and the count is positive; otherwise the copy has the
  // same count and no arrays.
  if (iOther._bones && iOther._weights && _count > 0) {
    const std::size_t n = static_cast<std::size_t>(_count);
    _bones.reset(new short[n]);
    _weights.reset(new float[n]);
    for (std::size_t k = 0; k < n; ++k) {
      _bones[k] = iOther._bones[k];
      _weights[k] = iOther._weights[k];
    }
  }
}

KVXResult KVXPolySurfaceVertexSkinWeights::Set(short iCount, const short* iBones, const float* iWeights) {
  // The old content goes first, so every failure below leaves an empty record and not the previous
  // one. The arguments must therefore not point into this record's own arrays.
  _bones.reset();
  _weights.reset();
  _count = 0;
  if (!iBones || !iWeights) return KVX_E_FAIL;
  if (iCount >= 1) {
    const std::size_t n = static_cast<std::size_t>(iCount);
    // Both arrays are filled as locals and moved in together, so the record never holds ids
    // without weights.
    std::unique_ptr<short[]> bones(new (std::nothrow) short[n]);
    std::unique_ptr<float[]> weights(new (std::nothrow) float[n]);
    if (!bones || !weights) return KVX_E_FAIL;
    for (std::size_t k = 0; k < n; ++k) {
      bones[k] = iBones[k];
      weights[k] = iWeights[k];
    }
    _bones = std::move(bones);
    _weights = std::move(weights);
  }
  // A count below 1 is stored as given: -2 stays -2, without arrays.
  _count = iCount;
  return KVX_S_OK;
}

KVXPolySurfaceVertexSkinLayer* KVXPolySurfaceVertexSkinLayer::CreatePolySurfaceVertexSkinLayer() {
  return new (std::nothrow) KVXPolySurfaceVertexSkinLayer();
}

KVXPolySurfaceVertexSkinLayer::KVXPolySurfaceVertexSkinLayer(const KVXPolySurfaceVertexSkinLayer& iOther)
    : KVXPolyRefCounted(iOther), _reserved(iOther._reserved), _animatedByJoint(iOther._animatedByJoint) {
  // The destructor does not run when a constructor throws. Nothing leaks because CopyAll has
  // already deleted its partial copies when it returns false.
  if (!CopyAll(iOther._records, _records)) throw std::bad_alloc();
}

KVXPolySurfaceVertexSkinLayer& KVXPolySurfaceVertexSkinLayer::operator=(const KVXPolySurfaceVertexSkinLayer& iOther) {
  if (this == &iOther) return *this;
  // The copies are made aside first, so running out of memory in CopyAll leaves this layer
  // unchanged.
  Records copy;
  if (!CopyAll(iOther._records, copy)) throw std::bad_alloc();
  DeleteAll(_records);
  // The pointers now belong to _records, so DeleteAll must not be called on the local table as
  // well.
  for (auto& entry : copy) _records.Insert(entry.first, entry.second);
  _reserved = iOther._reserved;
  _animatedByJoint = iOther._animatedByJoint;
  return *this;
}

KVXPolySurfaceVertexSkinLayer::~KVXPolySurfaceVertexSkinLayer() { DeleteAll(_records); }

void KVXPolySurfaceVertexSkinLayer::DeleteAll(Records& ioRecords) {
  // Null entries, which CopyAll may carry over, are harmless to delete.
  for (auto& entry : ioRecords) delete entry.second;
  ioRecords.RemoveAll();
}

bool KVXPolySurfaceVertexSkinLayer::CopyAll(const Records& iFrom, Records& oTo) {
  try {
    oTo.Reserve(iFrom.Size());
    for (const auto& entry : iFrom) {
      std::unique_ptr<KVXPolySurfaceVertexSkinWeights> record(
          entry.second ? new KVXPolySurfaceVertexSkinWeights(*entry.second) : nullptr);
      oTo.Insert(entry.first, record.get());
      record.release();
    }
  } catch (const std::bad_alloc&) {
    DeleteAll(oTo);
    return false;
  }
  return true;
}

KVXResult KVXPolySurfaceVertexSkinLayer::SetWeights(int iVertex, short iCount, const short* iBones,
                                                    const float* iWeights) {
  // An existing record is refused, not replaced, which keeps pointers handed out by GetWeights
  // valid.
  if (_records.Contains(iVertex)) return KVX_E_FAIL;
  std::unique_ptr<KVXPolySurfaceVertexSkinWeights> record(new (std::nothrow) KVXPolySurfaceVertexSkinWeights());
  if (!record) return KVX_E_FAIL;
  // Missing arrays leave a record of count 0: only a failed allocation fails here.
  if (record->Set(iCount, iBones, iWeights) < 0 && iBones && iWeights) return KVX_E_FAIL;
  try {
    _records.Insert(iVertex, record.get());
  } catch (const std::bad_alloc&) {
    return KVX_E_FAIL;
  }
  record.release();
  // Each successful call clears the reserved value, so a nonzero one can come only from a stream
  // or from a copied layer.
  _reserved = 0;
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexSkinLayer::GetWeights(int iVertex, short& oCount, const short*& oBones,
                                                    const float*& oWeights) const {
  KVXPolySurfaceVertexSkinWeights* const* record = _records.Locate(iVertex);
  // Locate gives the address of the stored pointer, so two cases are tested: no entry for the
  // vertex, and an entry without a record.
  if (!record || !*record) return KVX_E_FAIL;
  oCount = (*record)->_count;
  oBones = (*record)->_bones.get();
  oWeights = (*record)->_weights.get();
  return KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexSkinLayer::Stream(KVXMathStream& ioStream) const {
  // Unstream reads this number first to know whether the flag follows. Every later write is
  // skipped once one has failed.
  KVXResult r = ioStream.WriteLong(1, "");
  if (r >= 0) r = ioStream.WriteBoolean(_animatedByJoint, "");
  if (r >= 0) r = ioStream.WriteLong(_reserved, "");
  if (r >= 0) r = ioStream.WriteLong(_records.Size(), "");
  for (auto it = _records.begin(); it != _records.end() && r >= 0; ++it) {
    const KVXPolySurfaceVertexSkinWeights* record = it->second;
    if (!record) return KVX_E_FAIL;
    r = ioStream.WriteLong(it->first, "");
    if (r >= 0) r = ioStream.WriteShort(record->_count, "");
    if (r >= 0 && record->_count >= 1) {
      r = ioStream.WriteShort(record->_bones.get(), record->_count, "");
      if (r >= 0) r = ioStream.WriteFloat(record->_weights.get(), record->_count, "");
    }
  }
  return r < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolySurfaceVertexSkinLayer::Unstream(KVXMathStream& ioStream) {
  // The old records are gone from here on, whatever happens; only the flag and the reserved value
  // can be restored by the fail helper.
  DeleteAll(_records);
  const bool flagBefore = _animatedByJoint;
  const short reservedBefore = _reserved;
  const auto fail = [&](KVXResult iCode) {
    DeleteAll(_records);
    _animatedByJoint = flagBefore;
    _reserved = reservedBefore;
    return iCode;
  };
  std::int32_t version = 0;
  if (ioStream.ReadLong(version, "") < 0 || version < 0) return fail(KVX_E_FAIL);
  if (version > 0) {
    bool flag = false;
    if (ioStream.ReadBoolean(flag, "") < 0) return fail(KVX_E_FAIL);
    _animatedByJoint = flag;
  }
  std::int32_t reserved = 0, n = 0;
  if (ioStream.ReadLong(reserved, "") < 0 || ioStream.ReadLong(n, "") < 0) return fail(KVX_E_FAIL);
  // Stored as 32 bits in the stream but kept as a short.
  _reserved = static_cast<short>(reserved);
  // A record takes at least its vertex and its count: 6 bytes.
  if (n < 0 || static_cast<std::size_t>(n) > ioStream.GetRemainingLength() / 6) return fail(KVX_E_FAIL);
  try {
    // The count has been checked against the bytes left before memory is reserved: 60 bytes allow
    // at most 10 records, so a count of 11 has already failed.
    _records.Reserve(n);
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t vertex = 0;
      short count = 0;
      if (ioStream.ReadLong(vertex, "") < 0 || ioStream.ReadShort(count, "") < 0) return fail(KVX_E_FAIL);
      if (_records.Contains(vertex)) return fail(KVX_E_FAIL);
      std::unique_ptr<KVXPolySurfaceVertexSkinWeights> record(new KVXPolySurfaceVertexSkinWeights());
      if (count >= 1) {
        // Each bone takes 2 bytes for its id and 4 for its weight, so a count of 100 needs 600
        // more bytes. Testing first avoids allocating for a count the stream cannot back.
        if (static_cast<std::size_t>(count) * 6 > ioStream.GetRemainingLength()) return fail(KVX_E_FAIL);
        record->_bones.reset(new short[static_cast<std::size_t>(count)]);
        record->_weights.reset(new float[static_cast<std::size_t>(count)]);
        if (ioStream.ReadShort(record->_bones.get(), count, "") < 0 ||
            ioStream.ReadFloat(record->_weights.get(), count, "") < 0)
          return fail(KVX_E_FAIL);
      }
      record->_count = count;
      _records.Insert(vertex, record.get());
      record.release();
    }
  } catch (const std::bad_alloc&) {
    return fail(KVX_E_FAIL);
  }
  return KVX_S_OK;
}
