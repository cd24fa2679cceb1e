#pragma once
// Huffman table of the compressed mapping stream. Write side: symbols are
// counted (AddSymbol) in a list kept in non-increasing count order, where of
// equal counts the cell that reached the count first stays in front; the tree
// is built by merging the two last cells into a node placed behind every cell
// of equal or larger weight, and codes are the root paths, 0 for a first child
// and 1 for a second. Read side: codes are inserted as stored and symbols are
// decoded one bit at a time. Results: 0 success, -666 a missing object or a
// refused code, -1 no cell to build from, 1 a code shorter than one bit.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "KVXPolyMeshSobList.h"

class KVXPolyMeshBitStream;

// The longest code either side accepts: the writer fails past it and a stream
// that announces a longer one is corrupt.
inline constexpr int kKVXPolyMeshMaxCodeLength = 64;

class KVXPolyMeshHuffmanCell {
 public:
  // A leaf for iSymbol (count 1).
  explicit KVXPolyMeshHuffmanCell(int iSymbol) : _symbol(iSymbol), _leaf(1) {}
  // An internal node.
  KVXPolyMeshHuffmanCell() = default;
  // Deletes the children first, then the code.
  ~KVXPolyMeshHuffmanCell();
  KVXPolyMeshHuffmanCell(const KVXPolyMeshHuffmanCell&) = delete;
  KVXPolyMeshHuffmanCell& operator=(const KVXPolyMeshHuffmanCell&) = delete;

  int _symbol = 0;
  int _leaf = 0;
  int _count = 1;
  std::int64_t _weight = 0;
  unsigned char _code[kKVXPolyMeshMaxCodeLength / 8] = {};
  int _codeLength = 0;
  KVXPolyMeshHuffmanCell* _first = nullptr;
  KVXPolyMeshHuffmanCell* _second = nullptr;
  // Write side, while counting: the neighbours in count order.
  KVXPolyMeshHuffmanCell* _prev = nullptr;
  KVXPolyMeshHuffmanCell* _next = nullptr;
};

using KVXPolyMeshSobListOfHuffmanCell = KVXPolyMeshSobList<KVXPolyMeshHuffmanCell>;

class KVXPolyMeshHuffmanTable {
 public:
  // iEncoding 1 for the write direction, 0 for the read direction.
  explicit KVXPolyMeshHuffmanTable(int iEncoding);
  ~KVXPolyMeshHuffmanTable();
  KVXPolyMeshHuffmanTable(const KVXPolyMeshHuffmanTable&) = delete;
  KVXPolyMeshHuffmanTable& operator=(const KVXPolyMeshHuffmanTable&) = delete;

  // Counts one occurrence (write side).
  int AddSymbol(int iSymbol);
  // BuildTree then the codes from the root; nothing in the read direction.
  int BuildHuffmanCodes();
  // Inserts a stored code (read side). Besides the results above, -666 for a
  // code longer than 64 bits, or one that is a prefix of, or has as prefix, a
  // code already inserted.
  int InsertCode(int iSymbol, const unsigned char* iCode, int iCodeLength);
  // The code bytes and length of iSymbol; null and 0 for a symbol not in the table.
  const unsigned char* GetCode(int iSymbol, int& oLength) const;
  // Decodes one symbol from the bit stream: 0 with the symbol, 1 when a bit
  // cannot be read or the walk leaves the tree (oSymbol 0).
  int DecodeSymbol(KVXPolyMeshBitStream& ioBits, int& oSymbol) const;

  // The cells in table order (write side: count order once BuildHuffmanCodes ran).
  const KVXPolyMeshSobListOfHuffmanCell& GetCells();
  int GetMaxCodeLength();
  const KVXPolyMeshHuffmanCell* GetRoot() const { return _root; }

 private:
  int BuildTree();
  int BuildCodes(KVXPolyMeshHuffmanCell* iCell, const unsigned char* iPrefix, int iPrefixLength);
  void FlushCountOrder();

  int _encoding;
  KVXPolyMeshSobListOfHuffmanCell _cells;
  KVXPolyMeshHuffmanCell* _root = nullptr;
  int _maxCodeLength = -1;
  // Write side: the cells in count order as a linked list (the list above is
  // filled from it), the cell of each symbol, and for each count the first
  // cell holding it, so that counting costs constant time per symbol.
  KVXPolyMeshHuffmanCell* _head = nullptr;
  KVXPolyMeshHuffmanCell* _tail = nullptr;
  std::unordered_map<int, KVXPolyMeshHuffmanCell*> _bySymbol;
  std::unordered_map<int, KVXPolyMeshHuffmanCell*> _firstOfCount;
  bool _orderFlushed = true;
  // Every leaf that was made, owned until it hangs in the tree.
  std::vector<KVXPolyMeshHuffmanCell*> _leaves;
  bool _leavesInTree = false;
};
