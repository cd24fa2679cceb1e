#pragma once
// KVXPolyBodyDistanceGeneric: for every element of a compared set, the nearest
// element of a reference set, by a best-first branch-and-bound descent of a
// voxel octree built over the reference set. The engine knows no geometry: a
// subclass supplies both data sets and the element-to-element distance, the
// element-to-box lower bound and what to keep of a new distance. Every
// distance the engine handles is squared; no square root is taken.
//
// Life: construct, attach both sets (subclass), Initialize (sets filled,
// octree built), Run (repeatable), Reboot (sets and octree released), attach
// and initialise again, or destroy. Nothing here is copyable: sets, elements
// and the octree have one owner.
#include <cstdint>
#include <vector>

#include "KVXMathBox.h"
#include "KVXPolyVoxelOctree.h"
#include "KVXResult.h"
#include "KVXTolerance.h"

// Base of the compared set's elements; subclasses add their payload.
class GenericDistanceOper_Element {
 public:
  GenericDistanceOper_Element() = default;
  GenericDistanceOper_Element(const GenericDistanceOper_Element&) = delete;
  GenericDistanceOper_Element& operator=(const GenericDistanceOper_Element&) = delete;
  virtual ~GenericDistanceOper_Element() = default;
};

// An element of the reference set: a number (its position in the set once the
// set is initialised) and a bounding box.
class GenericDistanceOper_Element_ref : public GenericDistanceOper_Element {
 public:
  // Sets the number only while it is -1.
  void InitIndex(int iIndex) {
    if (_index == -1) _index = iIndex;
  }
  int GetIndex() const { return _index; }
  virtual const KVXMathBox* GetBox() const = 0;

 private:
  int _index = -1;
};

// One element-to-element result; GetDistance is the squared distance.
class GenericDistanceOper_Distance {
 public:
  GenericDistanceOper_Distance() = default;
  GenericDistanceOper_Distance(const GenericDistanceOper_Distance&) = delete;
  GenericDistanceOper_Distance& operator=(const GenericDistanceOper_Distance&) = delete;
  virtual double GetDistance() const = 0;
  virtual ~GenericDistanceOper_Distance() = default;
};

// A set of elements, made once by Initialize from CountElements and
// GetNextElt, owned with its elements.
class GenericDistanceOper_DataSet {
 public:
  GenericDistanceOper_DataSet() = default;
  GenericDistanceOper_DataSet(const GenericDistanceOper_DataSet&) = delete;
  GenericDistanceOper_DataSet& operator=(const GenericDistanceOper_DataSet&) = delete;
  virtual ~GenericDistanceOper_DataSet();

  // KVX_E_FAIL when already initialised or when CountElements is not
  // positive (the set then stays uninitialised); otherwise fills position i
  // (0 to count - 1) with GetNextElt(), which may give null.
  // KVX_E_OUTOFMEMORY when the array cannot be made.
  virtual KVXResult Initialize();
  // Deletes every element; the set is uninitialised again.
  virtual void CleanUp();
  virtual KVXResult GetBox(KVXMathBox& oBox) = 0;
  virtual int CountElements() = 0;
  virtual GenericDistanceOper_Element* GetNextElt() = 0;

  // 0-based; null outside 0..count - 1.
  GenericDistanceOper_Element* GetElement(int iIndex) const {
    return iIndex >= 0 && iIndex < _count ? _elements[static_cast<std::size_t>(iIndex)] : nullptr;
  }
  // The number of elements; -1 while not initialised.
  int SizeOfSet() const { return _count; }

 protected:
  std::vector<GenericDistanceOper_Element*> _elements;
  int _count = -1;
};

// The name under which the compared set is known.
using GenericDistanceOper_DataSet_diff = GenericDistanceOper_DataSet;

// A bit per reference element: which ones the current compared element has
// already evaluated. Clearing touches only the bits that were set.
class GenericDistanceOper_Marks {
 public:
  // Throws std::bad_alloc when the bits cannot be made.
  explicit GenericDistanceOper_Marks(int iSize);
  // True when the bit is set, and for an index outside 0..size - 1 (such an
  // element is never evaluated).
  bool IsMarked(int iIndex) const {
    if (iIndex < 0 || iIndex >= _size) return true;
    return (_bits[static_cast<std::size_t>(iIndex) >> 3] & _Corresp[iIndex & 7]) != 0;
  }
  // Does nothing outside 0..size - 1.
  void SetMarked(int iIndex);
  // Clears every bit set since the last clearing.
  void UnmarkAll();
  int GetSize() const { return _size; }

  // Bit values inside a byte: element i is bit _Corresp[i mod 8] of byte i / 8.
  static const unsigned char _Corresp[8];

 private:
  std::vector<unsigned char> _bits;
  std::vector<int> _set;
  int _size;
};

class KVXPolyBodyDistanceGeneric;

// The reference set: elements with boxes, filed in the engine's octree
// through NewVoxelIterator, and the marks of the current search.
class GenericDistanceOper_DataSet_ref : public GenericDistanceOper_DataSet {
 public:
  ~GenericDistanceOper_DataSet_ref() override;

  // The base's Initialize, then the marks (one bit per element) and the
  // numbering of each element still at -1 by its position. KVX_E_OUTOFMEMORY
  // when the marks cannot be made (the set is then cleaned up): a search
  // without marks would skip every element.
  KVXResult Initialize() override;
  // The base's CleanUp; the marks are freed too.
  void CleanUp() override;
  GenericDistanceOper_Element* GetNextElt() override { return GetNextEltRef(); }
  // A new iterator (owned by the caller) over the voxels element iIndex meets; null on failure.
  virtual KVXPolyVoxelPartitionIterator* NewVoxelIterator(int iIndex, const KVXPolyVoxelPartition& iPartition) = 0;
  virtual GenericDistanceOper_Element_ref* GetNextEltRef() = 0;

  const GenericDistanceOper_Element_ref* GetElementRef(int iIndex) const {
    return static_cast<const GenericDistanceOper_Element_ref*>(GetElement(iIndex));
  }
  bool HasMarks() const { return _marks != nullptr; }
  // Without marks: false, and the others do nothing.
  bool IsMarked(int iIndex) const { return _marks && _marks->IsMarked(iIndex); }
  void SetMarked(int iIndex) {
    if (_marks) _marks->SetMarked(iIndex);
  }
  void UnmarkAll() {
    if (_marks) _marks->UnmarkAll();
  }

 protected:
  // Makes the marks of iSize elements; null when they cannot be made.
  virtual GenericDistanceOper_Marks* NewMarks(int iSize);

 private:
  GenericDistanceOper_Marks* _marks = nullptr;
};

class KVXPolyBodyDistanceGeneric {
 public:
  // Reads the tolerance's ConfusionDistance through its checked getter (an
  // invalid tolerance is reported through KVXToleranceError).
  explicit KVXPolyBodyDistanceGeneric(const KVXTolerance& iTolerance);
  KVXPolyBodyDistanceGeneric(const KVXPolyBodyDistanceGeneric&) = delete;
  KVXPolyBodyDistanceGeneric& operator=(const KVXPolyBodyDistanceGeneric&) = delete;
  // Releases the data sets and the octree, as Reboot does.
  virtual ~KVXPolyBodyDistanceGeneric();

  // A new record (owned by the caller) of the distance between the two
  // elements, or null when it cannot be evaluated.
  virtual GenericDistanceOper_Distance* ElementToElementDistance(const GenericDistanceOper_Element& iElement,
                                                                 const GenericDistanceOper_Element_ref& iReference) const = 0;
  // A squared lower bound of the distance from the element to anything inside the box.
  virtual double ElementToBoxDistance(const GenericDistanceOper_Element& iElement, const KVXMathBox& iBox) const = 0;
  // Keeps the distance when it improves what the subclass holds for the
  // element: 0 when kept, 1 when not better, negative on failure.
  virtual long UpdateDistanceIfNeeded(const GenericDistanceOper_Element* iElement,
                                      const GenericDistanceOper_Distance& iDistance) = 0;

  // Both sets must be attached: Initialize of the compared set, then of the
  // reference set, then the octree. 0; KVX_E_FAIL without a set, on a set
  // already initialised, an empty set, or a second Initialize without Reboot;
  // the code of a set that fails otherwise (KVX_E_OUTOFMEMORY, KVX_E_INVALIDARG).
  virtual KVXResult Initialize();
  // The search: each compared element, in order, from the bound that no
  // squared distance between the two sets can exceed. 0; KVX_E_FAIL before
  // Initialize (no subclass hook is then called); the code of a failing
  // GetBox or element search unchanged (the results stored for earlier
  // elements remain).
  virtual KVXResult Run();
  // Releases both sets and the octree, so that new sets can be attached.
  virtual void Reboot();

  double GetToleranceValue() const { return _tolerance; }
  // How many element-to-element evaluations the last Run made.
  std::int64_t GetNbEvaluations() const { return _nbEvaluations; }

 protected:
  // A squared upper bound of the distance between the two elements (the
  // distance to one point of the reference element, say), or +infinity when
  // the subclass has none. It only prunes: elements whose lower bound lies
  // beyond it are never queued, which changes no answer.
  virtual double ElementToElementUpperBound(const GenericDistanceOper_Element& iElement,
                                            const GenericDistanceOper_Element_ref& iReference) const;

  KVXResult Populate();
  void ReleaseDataSets();
  void ReleaseVoxelTree();
  // The octree depth for a reference set of iCount elements: 2 up to 320, 3 up
  // to 2560, 4 above.
  static int DepthForCount(int iCount);
  // The squared length of the diagonal of the union of the two boxes.
  static double BoxBoxMaxDistance(const KVXMathBox& iBox1, const KVXMathBox& iBox2);

  const KVXPolyVoxelOctree* GetVoxelTree() const { return _octree; }

  GenericDistanceOper_DataSet* _comparedSet = nullptr;
  GenericDistanceOper_DataSet_ref* _referenceSet = nullptr;

 private:
  class Search;
  struct LeafClusters;

  // Groups the elements of each leaf into small clusters of neighbours with
  // their boxes, so that a search skips whole clusters beyond its bounds.
  void BuildLeafClusters();

  KVXPolyVoxelOctree* _octree = nullptr;
  LeafClusters* _clusters = nullptr;
  double _tolerance;
  std::int64_t _nbEvaluations = 0;
};
