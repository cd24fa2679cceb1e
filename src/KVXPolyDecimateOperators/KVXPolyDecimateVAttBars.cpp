#include "KVXPolyDecimateVAttBars.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

#include "KVXGMQIndexOutOfRangeError.h"
#include "KVXLargeBlock.h"
#include "KVXPolyMeshImpl.h"
#include "internal/KVXPolyDecimateCornerView.h"

namespace {
constexpr int UnitShift = KVXPolyDecimateVAttBars::UnitShift;
constexpr int MaxPooledUnits = 5;

int UnitsOf(const KVXPolyDecimateVAttBars::Record& iRecord) { return static_cast<int>(iRecord.flags >> UnitShift); }
void SetUnits(KVXPolyDecimateVAttBars::Record& ioRecord, int iUnits) {
  ioRecord.flags = (ioRecord.flags & 0xFFu) | (static_cast<unsigned int>(iUnits) << UnitShift);
}
}  // namespace

namespace {
// The slabs of a chunk: one while the pool holds few (a small decimation
// takes no more than it did), then as many as fill two huge pages, so that a
// large decimation has its lists in huge pages, and then as many as the pool
// holds already (in units of the first large chunk, at most eight of them),
// so that a large decimation makes few blocks and the block pool keeps them
// all for the next one.
constexpr std::size_t SlabBytes = sizeof(int) * 15360u;
constexpr int FewSlabs = 4;
constexpr int SlabsPerLargeChunk = static_cast<int>(2u * KVXLargeBlock::kHugePage / SlabBytes);
constexpr int MostLargeChunkUnits = 8;
static_assert(SlabBytes * SlabsPerLargeChunk >= KVXLargeBlock::kHugeThreshold);

int SlabsOfNextChunk(int iNbSlabs) {
  if (iNbSlabs < FewSlabs) return 1;
  const int units = iNbSlabs / SlabsPerLargeChunk;
  return SlabsPerLargeChunk * (units < 1 ? 1 : (units > MostLargeChunkUnits ? MostLargeChunkUnits : units));
}
}  // namespace

KVXPolyDecimateVAttBars::KVXPolyDecimateVAttBars(const KVXIPolyMesh* iMesh, std::size_t iPayloadBytes,
                                                 bool iBlockInSlot)
    : _mesh(iMesh), _maxVertexIndex(iMesh ? iMesh->GetMaxVertexIndex() : 0), _payloadBytes(iPayloadBytes) {
  if (_maxVertexIndex < 0) _maxVertexIndex = 0;
  // The record alone takes 16 bytes; with a payload or a block the slot is a
  // multiple of 32 bytes, so that a slot of up to 64 bytes lies in one line
  // and one of up to 128 in two. The block takes the slot's last 32 bytes.
  constexpr std::size_t blockBytes = 8u * sizeof(int);
  const std::size_t held = PayloadOffset + _payloadBytes + (iBlockInSlot ? blockBytes : 0u);
  _slotBytes = _payloadBytes == 0 && !iBlockInSlot ? PayloadOffset : (held + 31u) / 32u * 32u;
  if (iBlockInSlot) _slotBlockOffset = _slotBytes - blockBytes;
  // Exactly the concrete class: a derived mesh may answer otherwise.
  if (iMesh && typeid(*iMesh) == typeid(KVXPolyMeshImpl)) _concreteMesh = static_cast<const KVXPolyMeshImpl*>(iMesh);
  Reserve(_maxVertexIndex);
  _count = _maxVertexIndex;
}

KVXPolyDecimateVAttBars::~KVXPolyDecimateVAttBars() {
  FreeLongLists();
  FreeSlots();
  for (const SlabChunk& chunk : _chunks) KVXLargeBlock::Release(chunk.block, chunk.bytes);
}

void KVXPolyDecimateVAttBars::ThrowIndexError(int iIndex) const {
  KVXGMQIndexOutOfRangeError(iIndex, 1, _count + 1)
      .Throw("KVXPolyDecimateOperators.m\\LocalInterfaces\\KVXPolyDecimateVAttBars", 61);
}

void KVXPolyDecimateVAttBars::Reserve(int iCapacity) {
  if (iCapacity <= _capacity) return;
  const std::size_t bytes = _slotBytes * static_cast<std::size_t>(iCapacity);
  // A large block (huge pages): the records are read at random. Its
  // contents are unspecified, and every byte is written below.
  auto* slots = static_cast<unsigned char*>(KVXLargeBlock::Allocate(bytes));
  if (!slots) throw std::bad_alloc();
  // Every slot zero (an empty record, a zero payload), the appended ones
  // copied.
  const std::size_t kept = _slotBytes * static_cast<std::size_t>(_count);
  if (kept > 0) std::memcpy(slots, _slots, kept);
  std::memset(slots + kept, 0, bytes - kept);
  // A list in its slot's own block moves with the slot.
  if (_slotBlockOffset != 0)
    for (std::size_t i = 0; i < static_cast<std::size_t>(_count); ++i) {
      Record& r = *reinterpret_cast<Record*>(slots + _slotBytes * i);
      if (r.bars == reinterpret_cast<int*>(_slots + _slotBytes * i + _slotBlockOffset))
        r.bars = reinterpret_cast<int*>(slots + _slotBytes * i + _slotBlockOffset);
    }
  FreeSlots();
  _slots = slots;
  _capacity = iCapacity;
}

void KVXPolyDecimateVAttBars::FreeSlots() {
  if (_slots) KVXLargeBlock::Release(_slots, _slotBytes * static_cast<std::size_t>(_capacity));
  _slots = nullptr;
  _capacity = 0;
}

int KVXPolyDecimateVAttBars::AppendRecord(const Record& iRecord) {
  if (_count == _capacity) Reserve(_capacity < 8 ? 8 : 2 * _capacity);
  unsigned char* slot = _slots + _slotBytes * static_cast<std::size_t>(_count);
  std::memset(slot, 0, _slotBytes);
  std::memcpy(slot, &iRecord, sizeof(Record));
  // A list in a heap array is now the array's to give back, and counted as
  // its own are.
  if (iRecord.bars && UnitsOf(iRecord) > MaxPooledUnits) {
    ++_nbHeapArrays;
    _heapArrayInts += static_cast<std::size_t>(UnitsOf(iRecord)) * 8u;
  }
  return ++_count;
}

void KVXPolyDecimateVAttBars::FreeLongLists() {
  // Only a list in a heap array has anything to give back here (the pooled
  // blocks go with their slabs), and the records are only ever freed after
  // this: without such a list the records are not walked (a pass over every
  // vertex's slot at the end of each decimation).
  if (_nbHeapArrays == 0) return;
  for (int i = 1; i <= _count; ++i) {
    Record& r = At(i);
    if (UnitsOf(r) > MaxPooledUnits) GiveBackBlock(r.bars, UnitsOf(r));
    r.count = 0;
    r.bars = nullptr;
    SetUnits(r, 0);
  }
}

void KVXPolyDecimateVAttBars::RemoveAllPages() {
  FreeLongLists();
  FreeSlots();
  _count = 0;
}

int* KVXPolyDecimateVAttBars::TakeBlock(int iUnits) {
  if (iUnits > MaxPooledUnits) {
    int* array = new (std::nothrow) int[static_cast<std::size_t>(iUnits) * 8u];
    if (array) {
      ++_nbHeapArrays;
      _heapArrayInts += static_cast<std::size_t>(iUnits) * 8u;
    }
    return array;
  }
  const int k = iUnits - 1;
  const int ints = iUnits * 8;
  if (!_freeBlocks[k].empty()) {
    int* block = _freeBlocks[k].back();
    _freeBlocks[k].pop_back();
    return block;
  }
  if (_currentSlab[k] && _intsUsed[k] < SlabInts) {
    int* block = _currentSlab[k] + _intsUsed[k];
    _intsUsed[k] += ints;
    return block;
  }
  int* slab = TakeSlab();
  if (!slab) return nullptr;
  _currentSlab[k] = slab;
  _intsUsed[k] = ints;
  return slab;
}

int* KVXPolyDecimateVAttBars::TakeSlab() {
  static_assert(SlabBytes == sizeof(int) * SlabInts);
  try {
    // Room first, so that a slab taken is always listed.
    _slabs.reserve(_slabs.size() + 1u);
    if (_chunks.empty() || _chunks.back().used == _chunks.back().slabs) {
      _chunks.reserve(_chunks.size() + 1u);
      const int slabs = SlabsOfNextChunk(static_cast<int>(_slabs.size()));
      SlabChunk chunk{nullptr, SlabBytes * static_cast<std::size_t>(slabs), slabs, 0};
      chunk.block = static_cast<int*>(KVXLargeBlock::Allocate(chunk.bytes));
      if (!chunk.block) return nullptr;
      _chunks.push_back(chunk);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  SlabChunk& chunk = _chunks.back();
  int* slab = chunk.block + static_cast<std::size_t>(SlabInts) * static_cast<std::size_t>(chunk.used++);
  _slabs.push_back(slab);
  return slab;
}

void KVXPolyDecimateVAttBars::GiveBackBlock(int* iBlock, int iUnits) {
  if (!iBlock || iUnits < 1) return;
  // A slot's own block stays with its slot.
  if (iUnits == 1 && _slotBlockOffset != 0) {
    const auto at = reinterpret_cast<std::uintptr_t>(iBlock), first = reinterpret_cast<std::uintptr_t>(_slots);
    if (at >= first && at - first < _slotBytes * static_cast<std::size_t>(_capacity)) return;
  }
  if (iUnits > MaxPooledUnits) {
    delete[] iBlock;
    --_nbHeapArrays;
    _heapArrayInts -= static_cast<std::size_t>(iUnits) * 8u;
    return;
  }
  // A block the free list cannot take stays unused in its slab, which is
  // freed with the pool.
  try {
    _freeBlocks[iUnits - 1].push_back(iBlock);
  } catch (const std::bad_alloc&) {
  }
}

KVXResult KVXPolyDecimateVAttBars::AddBarToNewBlock(Record& r, int iBar) {
  const int c = r.count;
  const int units = UnitsOf(r);
  if (c >= units * 8) {
    const int newUnits = c / 8 + 1;
    int* block = TakeBlockFor(r, newUnits);
    if (!block) return KVX_E_FAIL;
    if (c > 0) std::memcpy(block, r.bars, sizeof(int) * static_cast<std::size_t>(c));
    GiveBackBlock(r.bars, units);
    r.bars = block;
    SetUnits(r, newUnits);
  }
  r.bars[c] = iBar;
  r.count = c + 1;
  return KVX_S_OK;
}

KVXResult KVXPolyDecimateVAttBars::RemoveBar(int iVertex, int iBar) {
  if (!InRange(iVertex)) return KVX_E_FAIL;
  Record& r = At(iVertex);
  if (!r.bars || r.count == 0) return KVX_E_FAIL;
  int i = 0;
  while (i < r.count && r.bars[i] != iBar) ++i;
  if (i == r.count) return KVX_E_FAIL;
  const int c = r.count - 1;
  // A few ints: moved in place rather than through a library call.
  for (int k = i; k < c; ++k) r.bars[k] = r.bars[k + 1];
  r.count = c;
  if (c % 8 == 0) {
    const int units = UnitsOf(r);
    if (c == 0) {
      GiveBackBlock(r.bars, units);
      r.bars = nullptr;
      SetUnits(r, 0);
    } else if (c / 8 < units) {
      // Without memory for the smaller block the list stays in its larger one.
      if (int* block = TakeBlockFor(r, c / 8)) {
        std::memcpy(block, r.bars, sizeof(int) * static_cast<std::size_t>(c));
        GiveBackBlock(r.bars, units);
        r.bars = block;
        SetUnits(r, c / 8);
      }
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyDecimateVAttBars::ClearBars(int iVertex) {
  if (!InRange(iVertex)) return KVX_E_FAIL;
  Record& r = At(iVertex);
  if (r.count == 0 && !r.bars) return KVX_S_OK;
  GiveBackBlock(r.bars, UnitsOf(r));
  r.bars = nullptr;
  r.count = 0;
  SetUnits(r, 0);
  return KVX_S_OK;
}

bool KVXPolyDecimateVAttBars::AskBoundary(int iVertex, Record& r) {
  // On the concrete mesh the same answer is read from its corner arrays.
  const bool boundary = _concreteMesh ? KVXPolyDecimateCornerView(*_concreteMesh).IsBoundaryVertex(iVertex)
                                      : _mesh && _mesh->IsBoundaryVertex(iVertex);
  r.flags = (r.flags & ~BoundaryAnswerFlag) | BoundaryCachedFlag | (boundary ? BoundaryAnswerFlag : 0u);
  return boundary;
}

std::size_t KVXPolyDecimateVAttBars::GetPoolMemorySize() const {
  return sizeof(int) * (static_cast<std::size_t>(SlabInts) * _slabs.size() + _heapArrayInts);
}

int KVXPolyDecimateVAttBars::GetNbFreeBlocks(int iSizeClass) const {
  if (iSizeClass < 0 || iSizeClass >= NbSizeClasses) return 0;
  return static_cast<int>(_freeBlocks[iSizeClass].size());
}
