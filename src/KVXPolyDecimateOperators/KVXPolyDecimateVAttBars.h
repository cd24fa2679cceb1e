#pragma once
// Per-vertex bar lists of the decimation: for every vertex index that existed
// when the array was made (1 to the mesh's GetMaxVertexIndex() then), the
// numbers of the collapser's bars that end at it, and a cached answer of the
// mesh's boundary test.
//
// Lists live in blocks of 8, 16, 24, 32 or 40 ints (a list of c bars in a block
// of 8 ceil(c / 8) ints) carved from slabs of 15,360 ints (themselves cut from
// larger blocks, in huge pages once the pool is large) and reused last in,
// first out, so the constant growing and shrinking of short lists during a
// decimation allocates almost nothing; a list moves to another block only when
// its count crosses a multiple of 8. Lists of more than 40 bars live in heap
// arrays of the same rounded size.
//
// Every per-vertex call first checks 1 <= vertex <= GetMaxVertexIndex() and
// answers neutrally outside it (see each call), without a report.
//
// The records lie in one array (a KVXLargeBlock: huge pages for a large
// mesh), vertex v at slot v - 1, reached by one index.
// A slot may carry, after its record, a payload of the owner's (a collapser's
// per-vertex data, zeroed at the start): record and payload then share the
// fewest cache lines that hold them (the array starts on a line and the slot
// size is a multiple of 32 bytes), and one hint asks for both. A slot may
// also hold its vertex's first block (8 ints, the slot's last 32 bytes):
// a list of up to 8 bars then lies in the lines of its record, and reading
// it waits on no other line. Reading a
// record past the appended ones raises the platform's
// KVXGMQIndexOutOfRangeError (a C++ exception: the decimation runs under a
// guard that turns it into a result code).
#include <cstddef>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXResult.h"

class KVXPolyMeshImpl;

class KVXPolyDecimateVAttBars {
 public:
  // 16 bytes per vertex. flags: bit 1 the boundary answer is cached, bit 0 that
  // answer, bits 8 and up the capacity of the block in units of 8 ints.
  struct Record {
    unsigned int flags;
    int count;
    int* bars;
  };
  // flags >> UnitShift: the capacity of the record's block in units of 8 ints.
  static constexpr int UnitShift = 8;

  // One empty record per vertex index of the mesh (none without a mesh), each
  // with iPayloadBytes bytes of zeros after it. The mesh is not owned; it
  // answers the boundary tests. Throws std::bad_alloc when memory runs out.
  // With iBlockInSlot, every slot also holds its vertex's 8-int block (after
  // the payload), which the vertex's list takes whenever it needs an 8-int
  // block: the lists and their order are the same, but no list of up to 8
  // bars takes a pooled block.
  explicit KVXPolyDecimateVAttBars(const KVXIPolyMesh* iMesh, std::size_t iPayloadBytes = 0, bool iBlockInSlot = false);
  ~KVXPolyDecimateVAttBars();
  KVXPolyDecimateVAttBars(const KVXPolyDecimateVAttBars&) = delete;
  KVXPolyDecimateVAttBars& operator=(const KVXPolyDecimateVAttBars&) = delete;

  int GetMaxVertexIndex() const { return _maxVertexIndex; }

  // Appends iBar to the vertex's list. KVX_E_FAIL for a vertex out of range or
  // when memory runs out (the list is then unchanged).
  KVXResult AddBar(int iVertex, int iBar) {
    if (!InRange(iVertex)) return KVX_E_FAIL;
    Record& r = At(iVertex);
    // Room left in the block: the usual case, here; a full block moves.
    if (r.count < static_cast<int>(r.flags >> UnitShift) * 8) {
      r.bars[r.count++] = iBar;
      return KVX_S_OK;
    }
    return AddBarToNewBlock(r, iBar);
  }
  // AddBar for each of iCount bars in turn: the same list, blocks and answer
  // (the first failing one's; the bars before it stay added). Bars that fit
  // in the record's block are copied there at once.
  KVXResult AddBars(int iVertex, const int* iBars, int iCount) {
    if (iCount <= 0) return KVX_S_OK;
    if (!InRange(iVertex)) return KVX_E_FAIL;
    Record& r = At(iVertex);
    if (r.count <= static_cast<int>(r.flags >> UnitShift) * 8 - iCount) {
      int* const to = r.bars + r.count;
      for (int i = 0; i < iCount; ++i) to[i] = iBars[i];
      r.count += iCount;
      return KVX_S_OK;
    }
    for (int i = 0; i < iCount; ++i)
      if (const KVXResult result = AddBar(iVertex, iBars[i]); result != KVX_S_OK) return result;
    return KVX_S_OK;
  }
  // AddBar for a list that a build starts: a vertex without a block (the
  // usual case then) takes the first free 8-int block, as AddBar's move to a
  // new block would, here rather than through the pool's calls; any other
  // record goes through AddBar. The same answers, lists and blocks.
  KVXResult AddFirstBar(int iVertex, int iBar) {
    if (!InRange(iVertex)) return KVX_E_FAIL;
    Record& r = At(iVertex);
    if (r.bars || r.count != 0 || (r.flags >> UnitShift) != 0) return AddBar(iVertex, iBar);
    int* block;
    if (_slotBlockOffset != 0) {
      block = SlotBlock(r);
    } else {
      if (!_freeBlocks[0].empty() || !_currentSlab[0] || _intsUsed[0] >= SlabInts) return AddBar(iVertex, iBar);
      block = _currentSlab[0] + _intsUsed[0];
      _intsUsed[0] += 8;
    }
    block[0] = iBar;
    r.bars = block;
    r.count = 1;
    r.flags = (r.flags & 0xFFu) | (1u << UnitShift);
    return KVX_S_OK;
  }
  // Removes the first occurrence of iBar; the other bars keep their order.
  // KVX_E_FAIL for a vertex out of range, an empty list or a bar not listed.
  KVXResult RemoveBar(int iVertex, int iBar);
  // Empties the list. KVX_E_FAIL for a vertex out of range.
  KVXResult ClearBars(int iVertex);
  // Empties the list but keeps its block for the bars added next (a list
  // rebuilt at once then takes no block until it outgrows this one); the
  // block goes back with the next ClearBars, or when a RemoveBar empties the
  // list. KVX_E_FAIL for a vertex out of range.
  KVXResult EmptyBarsKeepingBlock(int iVertex) {
    if (!InRange(iVertex)) return KVX_E_FAIL;
    At(iVertex).count = 0;
    return KVX_S_OK;
  }
  // 0 for a vertex out of range.
  int GetNbBars(int iVertex) const {
    if (!InRange(iVertex)) return 0;
    return At(iVertex).count;
  }
  // The vertex's GetNbBars() bars; null for an empty list or a vertex out of
  // range. Valid until the list is next edited.
  const int* GetBars(int iVertex) const {
    if (!InRange(iVertex)) return nullptr;
    const Record& r = At(iVertex);
    return r.count > 0 ? r.bars : nullptr;
  }

  // The mesh's IsBoundaryVertex, asked once and then remembered until
  // ResetBoundaryFlag. False for a vertex out of range.
  bool IsBoundaryVertex(int iVertex) {
    if (!InRange(iVertex)) return false;
    Record& r = At(iVertex);
    if (r.flags & BoundaryCachedFlag) return (r.flags & BoundaryAnswerFlag) != 0;
    return AskBoundary(iVertex, r);
  }
  // IsBoundaryVertex(iVertex) for a vertex whose GetPayload(iVertex) gave
  // iPayload (not null), read through that payload's slot: the range tests
  // and the slot look-up are the payload's.
  bool IsBoundaryVertexOfPayload(int iVertex, const void* iPayload) {
    auto* slot = static_cast<unsigned char*>(const_cast<void*>(iPayload)) - PayloadOffset;
    Record& r = *reinterpret_cast<Record*>(slot);
    if (r.flags & BoundaryCachedFlag) return (r.flags & BoundaryAnswerFlag) != 0;
    return AskBoundary(iVertex, r);
  }
  // True when the remembered boundary answer is "not on the boundary" (false
  // when none is remembered or for a vertex out of range); asks nothing.
  bool IsKnownInterior(int iVertex) const {
    if (!InRange(iVertex) || iVertex > _count) return false;
    const unsigned int flags = At(iVertex).flags;
    return (flags & BoundaryCachedFlag) != 0 && (flags & BoundaryAnswerFlag) == 0;
  }
  // Hints for the memory (nothing changes) from a copy of the array's place
  // and bounds taken when the view is made, for a loop of hints while no
  // record is appended: Prefetch asks for the first and the last line of the
  // vertex's slot, which hold its record and a payload of up to 112 bytes
  // (or a payload of up to 80 and the slot's own block);
  // for a vertex without a record, the first slot is asked for (the index is
  // clamped rather than the hint skipped: GCC drops a hint that is the only
  // statement under a range test of two bounds).
  struct PrefetchView {
    const unsigned char* slots;
    std::size_t slotBytes;
    unsigned int nbVertices;
    void Prefetch(int iVertex) const {
#if defined(__GNUC__)
      const unsigned int i = static_cast<unsigned int>(iVertex) - 1u;
      const unsigned char* slot = slots + slotBytes * (i < nbVertices ? i : 0u);
      __builtin_prefetch(slot);
      __builtin_prefetch(slot + slotBytes - 1);
#else
      (void)iVertex;
#endif
    }
  };
  // Null slots when there are none.
  PrefetchView GetPrefetchView() const {
    return {_slots, _slotBytes, _count > 0 ? static_cast<unsigned int>(_count) : 0u};
  }
  // The payload of the vertex's slot (GetPayloadBytes() bytes, suitably
  // aligned for doubles); null without a payload or for a vertex out of range
  // or without a record.
  void* GetPayload(int iVertex) {
    if (_payloadBytes == 0 || !InRange(iVertex) || iVertex > _count) return nullptr;
    return Slot(iVertex) + PayloadOffset;
  }
  const void* GetPayload(int iVertex) const { return const_cast<KVXPolyDecimateVAttBars*>(this)->GetPayload(iVertex); }
  // GetPayload's answers for the vertices up to iMostVertex, from a copy of
  // the array's place and bounds taken when the view is made: for a loop that
  // reads many payloads while no record is appended.
  struct PayloadView {
    unsigned char* slots;
    std::size_t slotBytes;
    // The vertices 1 to nbVertices have a payload (none without one).
    unsigned int nbVertices;
    void* Get(int iVertex) const {
      const unsigned int i = static_cast<unsigned int>(iVertex) - 1u;
      return i < nbVertices ? slots + slotBytes * i + PayloadOffset : nullptr;
    }
  };
  PayloadView GetPayloadView(int iMostVertex) const {
    int n = _payloadBytes == 0 ? 0 : (_maxVertexIndex < _count ? _maxVertexIndex : _count);
    if (iMostVertex < n) n = iMostVertex;
    return {_slots, _slotBytes, static_cast<unsigned int>(n < 0 ? 0 : n)};
  }
  std::size_t GetPayloadBytes() const { return _payloadBytes; }
  // Asks the memory for the vertex's bar list (the record is read; nothing
  // for a vertex without a record, and never an index error).
  void PrefetchBars(int iVertex) const {
#if defined(__GNUC__)
    if (InRange(iVertex) && iVertex <= _count)
      if (const int* bars = At(iVertex).bars) __builtin_prefetch(bars);
#else
    (void)iVertex;
#endif
  }
  // Remembers iAnswer as the mesh's boundary answer for the vertex, as if it
  // had been asked now (the caller has it from the mesh's current state).
  // Nothing for a vertex out of range.
  void RememberBoundary(int iVertex, bool iAnswer) {
    if (!InRange(iVertex)) return;
    Record& r = At(iVertex);
    r.flags = (r.flags & ~BoundaryAnswerFlag) | BoundaryCachedFlag | (iAnswer ? BoundaryAnswerFlag : 0u);
  }
  // Forgets the remembered answer. KVX_E_INVALIDARG for a vertex out of range.
  KVXResult ResetBoundaryFlag(int iVertex) {
    if (!InRange(iVertex)) return KVX_E_INVALIDARG;
    At(iVertex).flags &= ~BoundaryCachedFlag;
    return KVX_S_OK;
  }

  // Appends a record (a copy: the array then owns its block, which must not
  // be another slot's; a zero payload) and returns the new count; the range of vertices is not
  // extended. Throws std::bad_alloc when memory runs out (nothing is appended
  // then).
  int AppendRecord(const Record& iRecord);
  // Frees the record array and the heap arrays of long lists (pooled blocks
  // stay with the pool); every vertex is then out of reach of the record
  // access.
  void RemoveAllPages();

  // Bytes held by the record array (records and payloads).
  std::size_t GetMemorySize() const { return _slotBytes * static_cast<std::size_t>(_capacity); }
  // Bytes held by the block pool: slabs and heap arrays of long lists.
  std::size_t GetPoolMemorySize() const;
  // Blocks of one size class (0 to 4: 8 to 40 ints) waiting for reuse.
  int GetNbFreeBlocks(int iSizeClass) const;
  // Heap arrays held by lists of more than 40 bars.
  int GetNbHeapArrays() const { return _nbHeapArrays; }

 private:
  // AddBar past the end of the record's block: the list moves to a block of
  // 8 more ints first.
  KVXResult AddBarToNewBlock(Record& ioRecord, int iBar);
  static constexpr int NbSizeClasses = 5;
  static constexpr int SlabInts = 15360;

  static constexpr unsigned int BoundaryAnswerFlag = 1u;
  static constexpr unsigned int BoundaryCachedFlag = 2u;

  bool InRange(int iVertex) const { return iVertex >= 1 && iVertex <= _maxVertexIndex; }
  // The payload starts after the record, on a 16-byte boundary.
  static constexpr std::size_t PayloadOffset = 16;
  static_assert(sizeof(Record) <= PayloadOffset, "the payload follows the record");
  // The slot's own 8-int block of the record (a record in a slot), with
  // iBlockInSlot.
  int* SlotBlock(Record& ioRecord) const {
    return reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(&ioRecord) + _slotBlockOffset);
  }
  // A block of 8 (iUnits) ints for the record's list: its slot's own for one
  // unit with iBlockInSlot, else TakeBlock's.
  int* TakeBlockFor(Record& ioRecord, int iUnits) {
    return iUnits == 1 && _slotBlockOffset != 0 ? SlotBlock(ioRecord) : TakeBlock(iUnits);
  }
  unsigned char* Slot(int iVertex) const { return _slots + _slotBytes * static_cast<std::size_t>(iVertex - 1); }
  // Record i (1 <= i <= the appended count); raises
  // KVXGMQIndexOutOfRangeError(i, 1, count + 1) otherwise.
  Record& At(int i) const {
    if (i < 1 || i > _count) ThrowIndexError(i);
    return *reinterpret_cast<Record*>(Slot(i));
  }
  [[noreturn]] void ThrowIndexError(int iIndex) const;
  // Room for iCapacity slots, the appended ones kept; throws std::bad_alloc.
  void Reserve(int iCapacity);
  void FreeSlots();
  // Asks the mesh and remembers the answer in the record.
  bool AskBoundary(int iVertex, Record& ioRecord);
  // A block of 8 (iUnits) ints, null when memory runs out.
  int* TakeBlock(int iUnits);
  // A new slab (listed in _slabs), cut from the last chunk or from a new
  // one; null when memory runs out.
  int* TakeSlab();
  void GiveBackBlock(int* iBlock, int iUnits);
  void FreeLongLists();

  const KVXIPolyMesh* _mesh;
  // The mesh when it is exactly the platform's concrete class, whose corner
  // arrays answer the boundary test; null otherwise.
  const KVXPolyMeshImpl* _concreteMesh = nullptr;
  int _maxVertexIndex;
  std::size_t _payloadBytes = 0;
  std::size_t _slotBytes = 0;
  // Where a slot's own block starts in it; 0 without iBlockInSlot.
  std::size_t _slotBlockOffset = 0;
  unsigned char* _slots = nullptr;
  int _count = 0;
  int _capacity = 0;
  std::vector<int*> _slabs;
  // The blocks the slabs are cut from (KVXLargeBlock), of slabs slabs each,
  // the first used of them taken.
  struct SlabChunk {
    int* block;
    std::size_t bytes;
    int slabs;
    int used;
  };
  std::vector<SlabChunk> _chunks;
  int* _currentSlab[NbSizeClasses] = {};
  int _intsUsed[NbSizeClasses] = {};
  std::vector<int*> _freeBlocks[NbSizeClasses];
  int _nbHeapArrays = 0;
  std::size_t _heapArrayInts = 0;
};
