#pragma once
// KVXPolyBodyDistanceMinGeneric: the smallest distance between two sets of
// elements, each set with its own voxel octree, by a best-first descent of
// both trees at once over pairs of nodes (voxel-voxel, voxel-element,
// element-voxel, element-element). At each step only the side of larger
// volume is split, pairs at or beyond the best squared distance so far are
// never queued, and each element pair is evaluated at most once per run.
//
// The engine knows no geometry: a subclass supplies the element-to-element
// distance and keeps the best one. Keys and bounds are squared distances.
// Data sets are reference counted: a set built once (its octree with it) can
// be detached from one engine and attached to others. Nothing here is
// copyable.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "KVXMathBox.h"
#include "KVXPolyVoxelOctree.h"
#include "KVXResult.h"
#include "KVXTolerance.h"

// An element of a set: a number (its position once the set is initialised)
// and a bounding box.
class GenericDistanceMinOper_Element {
 public:
  GenericDistanceMinOper_Element() = default;
  GenericDistanceMinOper_Element(const GenericDistanceMinOper_Element&) = delete;
  GenericDistanceMinOper_Element& operator=(const GenericDistanceMinOper_Element&) = delete;
  virtual ~GenericDistanceMinOper_Element() = default;

  // Sets the number only while it is -1.
  void InitIndex(int iIndex) {
    if (_index == -1) _index = iIndex;
  }
  int GetIndex() const { return _index; }
  virtual const KVXMathBox* GetBox() const = 0;

 private:
  int _index = -1;
};

// One element-to-element result: its squared distance (the ceiling distance),
// which starts above any squared distance the engines compute (the default
// tolerance's SquareInfinite).
class GenericDistanceMinOper_Distance {
 public:
  GenericDistanceMinOper_Distance();
  GenericDistanceMinOper_Distance(const GenericDistanceMinOper_Distance&) = delete;
  GenericDistanceMinOper_Distance& operator=(const GenericDistanceMinOper_Distance&) = delete;
  virtual ~GenericDistanceMinOper_Distance() = default;

  double GetCeilingDistance() const { return _ceilingDistance; }
  void SetCeilingDistance(double iDistance) { _ceilingDistance = iDistance; }
  // The value a new record starts at.
  static double GetDefaultCeilingDistance();

 private:
  double _ceilingDistance;
};

// A reference-counted set of elements with its own octree. The count starts
// at 1; the last Release deletes the set.
class GenericDistanceMinOper_DataSet {
 public:
  GenericDistanceMinOper_DataSet() = default;
  GenericDistanceMinOper_DataSet(const GenericDistanceMinOper_DataSet&) = delete;
  GenericDistanceMinOper_DataSet& operator=(const GenericDistanceMinOper_DataSet&) = delete;

  // Makes the elements (GetNextElt, in order; each numbered by its position
  // unless it already has a number) and the octree over them. 0; KVX_E_FAIL
  // when already initialised, when CountElements is below 1, for a missing
  // element (the set is then cleaned up) or when the octree cannot be built.
  virtual KVXResult Initialize();
  // Deletes the octree and every element; the set is uninitialised again.
  virtual void CleanUp();
  virtual KVXResult GetBox(KVXMathBox& oBox) = 0;
  // A new iterator (owned by the caller) over the voxels element iIndex meets; null on failure.
  virtual KVXPolyVoxelPartitionIterator* NewVoxelIterator(int iIndex, const KVXPolyVoxelPartition& iPartition) = 0;
  virtual int CountElements() = 0;
  virtual GenericDistanceMinOper_Element* GetNextElt() = 0;

  void AddRef() { ++_refCount; }
  // Deletes the set when the count reaches 0.
  void Release() {
    if (--_refCount == 0) delete this;
  }
  int GetRefCount() const { return _refCount; }

  // 0-based; null outside 0..count - 1.
  const GenericDistanceMinOper_Element* GetElement(int iIndex) const {
    return iIndex >= 0 && iIndex < _count ? _elements[static_cast<std::size_t>(iIndex)] : nullptr;
  }
  // The number of elements; -1 while not initialised.
  int SizeOfSet() const { return _count; }
  // Null until Initialize built it.
  const KVXPolyVoxelOctree* GetTree() const { return _octree; }

  // The octree depth for a set of iCount elements: 0 up to 10, one more per
  // further factor of 8, at most 6.
  static int DepthForCount(int iCount);

 protected:
  virtual ~GenericDistanceMinOper_DataSet();

 private:
  KVXResult Populate();
  void ReleaseVoxelTree();

  std::vector<GenericDistanceMinOper_Element*> _elements;
  int _count = -1;
  KVXPolyVoxelOctree* _octree = nullptr;
  int _refCount = 1;
};

// Which element pairs (i, j) a run has evaluated. A bit per pair while the
// table stays within a memory cap (its pages are only touched where bits are
// set); above it, a hash set of the pairs evaluated, itself capped: pairs past
// that cap are not recorded and may be evaluated again, which changes no
// minimum. Clearing touches only what was set.
class GenericDistanceMinOper_Marks {
 public:
  // The largest bit table made, in bytes (256 MB).
  static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t(1) << 28;
  // The most pairs the hash set records.
  static constexpr std::size_t kMaxHashedPairs = std::size_t(1) << 24;

  // Throws std::bad_alloc when the table cannot be made.
  GenericDistanceMinOper_Marks(std::int64_t iFirstCount, std::int64_t iSecondCount,
                               std::uint64_t iMaxBytes = kDefaultMaxBytes);
  GenericDistanceMinOper_Marks(const GenericDistanceMinOper_Marks&) = delete;
  GenericDistanceMinOper_Marks& operator=(const GenericDistanceMinOper_Marks&) = delete;
  // False for a pair outside the two sets.
  bool IsMarked(int iFirst, int iSecond) const;
  // Does nothing for a pair outside the two sets.
  void SetMarked(int iFirst, int iSecond);
  void UnmarkAll();
  bool HasBitTable() const { return _bits != nullptr; }

  // Bit values inside a byte.
  static const unsigned char _Corresp[8];

 private:
  struct Free {
    void operator()(unsigned char* iBits) const;
  };
  bool Inside(int iFirst, int iSecond) const { return iFirst >= 0 && iFirst < _m && iSecond >= 0 && iSecond < _n; }

  std::unique_ptr<unsigned char[], Free> _bits;
  std::vector<std::uint64_t> _setBytes;
  std::unordered_set<std::uint64_t> _pairs;
  std::int64_t _m;
  std::int64_t _n;
};

class KVXPolyBodyDistanceMinGeneric {
 public:
  KVXPolyBodyDistanceMinGeneric(const KVXPolyBodyDistanceMinGeneric&) = delete;
  KVXPolyBodyDistanceMinGeneric& operator=(const KVXPolyBodyDistanceMinGeneric&) = delete;
  // Drops the engine's references on its sets.
  virtual ~KVXPolyBodyDistanceMinGeneric();

  // A new record (owned by the caller) of the distance between an element of
  // the first set and one of the second, or null.
  virtual GenericDistanceMinOper_Distance* ElementToElementDistance(const GenericDistanceMinOper_Element& iFirst,
                                                                    const GenericDistanceMinOper_Element& iSecond) const = 0;
  // 0 when the subclass kept the record as its new best, 1 when not better, negative on failure.
  virtual long UpdateDistanceIfNeeded(const GenericDistanceMinOper_Distance& iDistance) = 0;

  // Both sets present: Initialize of the first, then of the second, then new
  // pair marks. 0; KVX_E_FAIL without a set; the first failing set's code.
  virtual KVXResult Initialize();
  // The search. 0; KVX_E_FAIL without sets and marks or when a set has no
  // octree; the code of a failing GetBox unchanged; KVX_E_OUTOFMEMORY when
  // the descent runs out of memory.
  virtual KVXResult Run();
  // Drops the engine's reference on each set (a set whose count reaches 0 is
  // deleted) and the pair marks.
  virtual void Reboot();
  // Both sets with one more reference each (the engine keeps its own); both
  // null and KVX_E_FAIL unless both sets are present.
  virtual long DetachDataSets(GenericDistanceMinOper_DataSet*& oFirst, GenericDistanceMinOper_DataSet*& oSecond);
  // KVX_E_FAIL, the engine unchanged, when either set is null. Otherwise
  // Reboot, takes a reference on each set and makes new pair marks
  // (KVX_E_OUTOFMEMORY when they cannot be made). The sets are used as they
  // are: a set without octree makes the next Run fail.
  virtual long AttachDataSets(GenericDistanceMinOper_DataSet* iFirst, GenericDistanceMinOper_DataSet* iSecond);

  double GetToleranceValue() const { return _toleranceValue; }
  const KVXTolerance* GetTolerance() const { return &_tolerance; }
  // How many element pairs the last Run evaluated.
  std::int64_t GetNbEvaluations() const { return _nbEvaluations; }

 protected:
  // Keeps a copy of iTolerance and its ConfusionDistance read through the
  // checked getter.
  explicit KVXPolyBodyDistanceMinGeneric(const KVXTolerance& iTolerance);

  // A squared upper bound of the distance between the two elements, or
  // +infinity. It only prunes: pairs whose lower bound lies beyond it are
  // never queued, which changes no minimum.
  virtual double ElementToElementUpperBound(const GenericDistanceMinOper_Element& iFirst,
                                            const GenericDistanceMinOper_Element& iSecond) const;

  void ReleaseDataSets();

  GenericDistanceMinOper_DataSet* _firstSet = nullptr;
  GenericDistanceMinOper_DataSet* _secondSet = nullptr;

 private:
  class Search;

  GenericDistanceMinOper_Marks* _marks = nullptr;
  double _toleranceValue;
  KVXTolerance _tolerance;
  std::int64_t _nbEvaluations = 0;
};
