#pragma once
// Skin weights of the vertices of a surface: for each vertex that has one, a
// record of bone ids and weights, plus whether the skin is animated by joints.
// Reference-counted (count 1 at creation, the last Release deletes it); a
// record, once set, is neither changed nor removed.
#include <memory>

#include "KVXHTable_K_D.h"
#include "KVXMathStream.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

// The record of one vertex: count bone ids and count weights. A count below 1
// goes with no arrays.
class KVXPolySurfaceVertexSkinWeights {
 public:
  KVXPolySurfaceVertexSkinWeights() = default;
  virtual ~KVXPolySurfaceVertexSkinWeights() = default;
  KVXPolySurfaceVertexSkinWeights(const KVXPolySurfaceVertexSkinWeights& iOther);
  KVXPolySurfaceVertexSkinWeights& operator=(const KVXPolySurfaceVertexSkinWeights&) = delete;

  // Replaces the record by copies of iCount ids and weights: KVX_E_FAIL, count
  // 0, for a missing array or when memory runs out. A count below 1 is kept
  // without arrays.
  KVXResult Set(short iCount, const short* iBones, const float* iWeights);
  short GetCount() const { return _count; }
  const short* GetBones() const { return _bones.get(); }
  const float* GetWeights() const { return _weights.get(); }

 private:
  friend class KVXPolySurfaceVertexSkinLayer;
  short _count = 0;
  std::unique_ptr<short[]> _bones;
  std::unique_ptr<float[]> _weights;
};

class KVXPolySurfaceVertexSkinLayer : public KVXPolyRefCounted {
 public:
  // A new empty layer (one reference for the caller), or null.
  static KVXPolySurfaceVertexSkinLayer* CreatePolySurfaceVertexSkinLayer();
  // Copies of every record, the reserved value and the flag; a copy starts
  // with a reference count of 1.
  KVXPolySurfaceVertexSkinLayer(const KVXPolySurfaceVertexSkinLayer& iOther);
  KVXPolySurfaceVertexSkinLayer& operator=(const KVXPolySurfaceVertexSkinLayer& iOther);

  // A new record for iVertex: KVX_E_FAIL when the vertex has one already or
  // memory runs out. Missing arrays give a record of count 0 (result 0).
  KVXResult SetWeights(int iVertex, short iCount, const short* iBones, const float* iWeights);
  // The record's count and arrays (not copied; valid while the layer lives):
  // KVX_E_FAIL, outputs untouched, for a vertex without record.
  KVXResult GetWeights(int iVertex, short& oCount, const short*& oBones, const float*& oWeights) const;
  bool IsAnimatedByJoint() const { return _animatedByJoint; }
  void SetModeAnimation(bool iAnimatedByJoint) { _animatedByJoint = iAnimatedByJoint; }

  // Writes version 1: the flag, the reserved value, the number of records, then
  // each record (vertex, count and, for a count of 1 or more, the ids and the
  // weights) in the table's order.
  KVXResult Stream(KVXMathStream& ioStream) const;
  // Replaces the records by those of the stream (a version-0 stream has no
  // flag and keeps the current one). KVX_E_FAIL, with no record left and the
  // flag as it was, for a truncated stream, counts that do not fit in it, or a
  // vertex given twice, or when memory runs out.
  KVXResult Unstream(KVXMathStream& ioStream);

 protected:
  KVXPolySurfaceVertexSkinLayer() = default;
  ~KVXPolySurfaceVertexSkinLayer() override;

 private:
  using Records = KVXHTable_K_D<int, KVXPolySurfaceVertexSkinWeights*>;
  static void DeleteAll(Records& ioRecords);
  static bool CopyAll(const Records& iFrom, Records& oTo);

  Records _records;
  short _reserved = 0;
  bool _animatedByJoint = false;
};
