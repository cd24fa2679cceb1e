#pragma once
// Set of vertex paths (lists of vertex indices) without repeats. Two paths are
// the same element when their lists are equal entry by entry: a path and its
// reverse, or a closed path started at another vertex, are different
// elements. Paths hash with KVXPolyVertexPathUtil::Hash, so a path hashes as
// the curve it describes.
//
// The table does not own the lists: a stored list must stay alive and
// unchanged while it is stored. The table may be walked with KVXHashCodeIter
// (each stored list once, as void* to its KVXRawCollint). Truth values are
// returned as unsigned char (1 true, 0 false).
#include "KVXHashTable.h"
#include "KVXListPtrGMQVoidP.h"
#include "KVXRawCollint.h"

class KVXHTableOfVertexPath : public KVXHashTable {
 public:
  // iSizeHint: the number of paths expected (only sizes the storage).
  explicit KVXHTableOfVertexPath(int iSizeHint = 0);
  // Copies hold the same list pointers.
  KVXHTableOfVertexPath(const KVXHTableOfVertexPath&) = default;
  KVXHTableOfVertexPath& operator=(const KVXHTableOfVertexPath&) = default;
  ~KVXHTableOfVertexPath() override;

  // Stores iPath. False for null, or when an equal path is already stored
  // (the table is then unchanged), or when storage cannot be had.
  unsigned char Insert(KVXRawCollint* iPath);
  // Whether a path equal to iPath is stored; false for null.
  unsigned char Locate(KVXRawCollint* iPath) const;
  // Takes the stored path equal to iPath out of the table (it is not
  // deleted); false for null or when there is none.
  unsigned char Remove(KVXRawCollint* iPath);
  // Empties the table; true.
  unsigned char RemoveAll();

  // Empties oPaths, then appends every stored list pointer in the table's
  // walking order; true. The entries are the KVXRawCollint pointers given to
  // Insert: read one as static_cast<KVXRawCollint*>(entry). When a
  // KVXListOfInt was inserted, the entry is the address of its KVXRawCollint
  // part, which is not a KVXListOfInt pointer: do not hand such entries to
  // KVXPolyUtil::ReleaseKVXListOfInt.
  unsigned char GetVertexPaths(KVXListPtrKVXListOfInt& oPaths) const;
  // Empties oPaths, then appends a new KVXListOfInt copy of every stored path,
  // in the same order; a copy that cannot be allocated is appended as null.
  // The caller owns the copies (delete each, or
  // KVXPolyUtil::ReleaseKVXListOfInt). True.
  unsigned char GetVertexPathsCopy(KVXListPtrKVXListOfInt& oPaths) const;

 private:
  void Clear();
};
