#pragma once
// Valence-driven conquest: the walk over a mesh's faces and vertex rings that
// the compressed mapping stream codes. The writer and the reader run the same
// walk and meet the same decisions in the same order; every order and
// tie-break here is part of the stream format. The base knows nothing of
// meshes or streams and talks to its subclass through five hooks.
//
// Ring orientation kept by the walk: for a vertex V whose slot s holds face F,
// V being in slot i of F, the face in V's slot s - 1 shares the bar between V
// and F's slot i + 1, and the face in slot s + 1 the bar between F's slot
// i - 1 and V.
#include <cstddef>
#include <vector>

#include "KVXPolyMeshSobList.h"

class KVXPolyMeshConquestVertex;

// A ring of three vertex slots (not owned).
class KVXPolyMeshConquestFace {
 public:
  KVXPolyMeshConquestFace() = default;
  virtual ~KVXPolyMeshConquestFace() = default;
  KVXPolyMeshConquestFace(const KVXPolyMeshConquestFace&) = delete;
  KVXPolyMeshConquestFace& operator=(const KVXPolyMeshConquestFace&) = delete;

  virtual int GetSize() const { return _size; }
  // Indices are taken modulo 3 (-1 is the last slot).
  virtual KVXPolyMeshConquestVertex* Get(int iSlot) const;
  virtual void Set(KVXPolyMeshConquestVertex* iVertex, int iSlot);
  // The lowest slot holding iVertex, -1 when none.
  virtual int IndexOf(const KVXPolyMeshConquestVertex* iVertex) const;
  // True once every slot is filled (cached).
  virtual bool IsComplete();
  virtual int SetComplete();

 private:
  KVXPolyMeshConquestVertex* _slots[3] = {nullptr, nullptr, nullptr};
  short _complete = 0;
  short _size = 3;
};

// A ring of one face slot (not owned) per incident face; slot 0 always holds
// the face through which the vertex was found.
class KVXPolyMeshConquestVertex {
 public:
  explicit KVXPolyMeshConquestVertex(int iValence);
  virtual ~KVXPolyMeshConquestVertex() = default;
  KVXPolyMeshConquestVertex(const KVXPolyMeshConquestVertex&) = delete;
  KVXPolyMeshConquestVertex& operator=(const KVXPolyMeshConquestVertex&) = delete;

  virtual int GetSize() const { return _size; }
  // Indices are taken modulo the ring size; a ring without slots gives null
  // and ignores Set.
  virtual KVXPolyMeshConquestFace* Get(int iSlot) const;
  virtual void Set(KVXPolyMeshConquestFace* iFace, int iSlot);
  virtual int IndexOf(const KVXPolyMeshConquestFace* iFace) const;
  // The lowest empty slot from 1 up, 0 when none.
  virtual int GetFirstFreeSlot() const;
  virtual bool IsComplete();
  virtual void SetComplete() { _complete = 1; }
  // Empty slots, slot 0 included.
  virtual int GetNbFreeSlots() const { return _free; }

 private:
  friend class KVXPolyMeshConquestBase;
  int Slot(int iSlot) const;
  int _size;
  std::vector<KVXPolyMeshConquestFace*> _slots;
  int _complete = 0;
  int _free;
  // Arrival number in the active list of the walk, -1 when not in it.
  int _activeSeq = -1;
  // Place in the picking heap (-1: not in it) and the free-slot count it is
  // filed under there.
  int _heapPos = -1;
  int _heapFree = 0;
};

using KVXPolyMeshSobListOfCompressVertex = KVXPolyMeshSobList<KVXPolyMeshConquestVertex>;

class KVXPolyMeshConquestBase {
 public:
  KVXPolyMeshConquestBase() = default;
  virtual ~KVXPolyMeshConquestBase() = default;
  KVXPolyMeshConquestBase(const KVXPolyMeshConquestBase&) = delete;
  KVXPolyMeshConquestBase& operator=(const KVXPolyMeshConquestBase&) = delete;

  // Hooks. The face that belongs in ring slot iSlot of iVertex, or null.
  virtual KVXPolyMeshConquestFace* CreateFace(KVXPolyMeshConquestVertex* iVertex, int iSlot) = 0;
  // The first face of a new walk, or null to end.
  virtual KVXPolyMeshConquestFace* CreateSeedFace() = 0;
  // A new vertex for face slot iSlot, or null when that vertex already exists.
  virtual KVXPolyMeshConquestVertex* CreateVertex(KVXPolyMeshConquestFace* iFace, int iSlot) = 0;
  virtual KVXPolyMeshConquestVertex* GetExistingVertex(KVXPolyMeshConquestFace* iFace, int iSlot) = 0;
  // The ring slot of iFace in the existing vertex iVertex.
  virtual int GetVertexSlot(KVXPolyMeshConquestFace* iFace, KVXPolyMeshConquestVertex* iVertex) = 0;

  // Runs the walk: 0 when it ended normally; 1 when it stopped on an empty
  // entry of the active list, or on a free ring slot for which CreateFace
  // gave no face (the walk could not go on: asking again would never end).
  int Conquer();

  KVXPolyMeshConquestVertex* ConquerFaceSlot(KVXPolyMeshConquestFace* iFace, int iSlot);
  void LinkFace(KVXPolyMeshConquestFace* iFace, int iFaceSlot, KVXPolyMeshConquestVertex* iVertex, int iRingSlot);
  void CompleteFace(KVXPolyMeshConquestFace* iFace, int iRingSlot);

  // The active list: vertices in the order they were found, each removed once
  // its ring was conquered (later entries move up). Positions are 1-based.
  int GetActiveSize() const { return _activeCount; }
  KVXPolyMeshConquestVertex* GetActiveVertex(int iPos) const;
  // The position of iVertex in the active list, 0 when it is not in it.
  int GetActivePosition(const KVXPolyMeshConquestVertex* iVertex) const;

 protected:
  // For subclasses that empty their lists between walks.
  void ClearActiveList();

 private:
  void AppendActive(KVXPolyMeshConquestVertex* iVertex);
  void RemoveActive(KVXPolyMeshConquestVertex* iVertex);
  // Tells the picking order that iVertex's free slots may have changed.
  void Touch(KVXPolyMeshConquestVertex* iVertex);
  // The first active vertex of fewest free slots (1 to 999), or null.
  KVXPolyMeshConquestVertex* Pick();

  // Active vertices by arrival, with a Fenwick tree of the arrivals still
  // active, so that positions and the vertex at a position cost O(log n).
  std::vector<KVXPolyMeshConquestVertex*> _arrivals;
  std::vector<int> _fenwick;
  int _activeCount = 0;
  // Picking order: a binary heap of the active vertices with 1 to 999 free
  // slots, keyed by (free slots, arrival); each vertex knows its place, so
  // that a change of its count moves it at once.
  static bool Before(const KVXPolyMeshConquestVertex* iA, const KVXPolyMeshConquestVertex* iB);
  void HeapPlace(std::size_t iPos, KVXPolyMeshConquestVertex* iVertex);
  void HeapSiftUp(std::size_t iPos);
  void HeapSiftDown(std::size_t iPos);
  void HeapRemove(KVXPolyMeshConquestVertex* iVertex);
  std::vector<KVXPolyMeshConquestVertex*> _heap;
  int _done = 0;
};
