#pragma once
// A segment end (or a triangle corner) placed on the border of a triangle
// being re-tessellated, and a 1-based value list of them.
#include <vector>

#include "KVXPolyMPoint.h"
#include "KVXRawCollint.h"

struct MeshPointRecord {
  KVXPolyMPoint meshPoint;
  // The point ids of the segment whose end this is; null for a corner of the
  // triangle itself. Not owned.
  const KVXRawCollint* segment = nullptr;
  // The segment's first point (true for corners too), else its last.
  bool isStart = true;
  // On a side: the distance from the side's first corner; else 0.
  double distance = 0.0;
  // Cosine between the segment's first step into the triangle and the side's
  // direction; 0 when not computed.
  double cosine = 0.0;
  // 1-based position in the border cycle, -1 until numbered.
  int position = -1;
  // Curve point index (> 0), or 0, -1, -2 for the corners.
  int pointId = 0;
  // Taken as a polygon point by the polygon walk.
  bool visited = false;
};

class KVXListValMeshPointRecord {
 public:
  explicit KVXListValMeshPointRecord(int iInitialCapacity = 0) {
    if (iInitialCapacity > 0) _records.reserve(static_cast<std::size_t>(iInitialCapacity));
  }

  int Size() const { return static_cast<int>(_records.size()); }
  // The entry at iPosition (1 to Size()).
  MeshPointRecord& operator[](int iPosition) { return _records[static_cast<std::size_t>(iPosition - 1)]; }
  const MeshPointRecord& operator[](int iPosition) const { return _records[static_cast<std::size_t>(iPosition - 1)]; }

  void Append(const MeshPointRecord& iRecord) { _records.push_back(iRecord); }
  void Append(const KVXListValMeshPointRecord& iList) {
    if (&iList == this) {
      const std::vector<MeshPointRecord> copy = _records;
      _records.insert(_records.end(), copy.begin(), copy.end());
    } else {
      _records.insert(_records.end(), iList._records.begin(), iList._records.end());
    }
  }
  // Inserts before iPosition (1 to Size() + 1); out of range appends.
  void InsertAt(int iPosition, const MeshPointRecord& iRecord) {
    if (iPosition < 1 || iPosition > Size()) {
      Append(iRecord);
      return;
    }
    _records.insert(_records.begin() + (iPosition - 1), iRecord);
  }
  // Removes the entry at iPosition; out of range does nothing.
  void RemovePosition(int iPosition) {
    if (iPosition >= 1 && iPosition <= Size()) _records.erase(_records.begin() + (iPosition - 1));
  }
  void RemoveAll() { _records.clear(); }

  // Same size and, entry by entry, the same position field.
  bool operator==(const KVXListValMeshPointRecord& iOther) const {
    if (&iOther == this) return true;
    if (iOther.Size() != Size()) return false;
    for (std::size_t i = 0; i < _records.size(); ++i)
      if (_records[i].position != iOther._records[i].position) return false;
    return true;
  }
  bool operator!=(const KVXListValMeshPointRecord& iOther) const { return !(*this == iOther); }

 private:
  std::vector<MeshPointRecord> _records;
};
