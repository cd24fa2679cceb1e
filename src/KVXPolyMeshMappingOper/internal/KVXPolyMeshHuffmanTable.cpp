#include "KVXPolyMeshHuffmanTable.h"

#include <cstring>
#include <new>
#include <set>

#include "KVXPolyMeshBitStream.h"

KVXPolyMeshHuffmanCell::~KVXPolyMeshHuffmanCell() {
  delete _first;
  delete _second;
}

KVXPolyMeshHuffmanTable::KVXPolyMeshHuffmanTable(int iEncoding) : _encoding(iEncoding) {}

KVXPolyMeshHuffmanTable::~KVXPolyMeshHuffmanTable() {
  delete _root;
  if (!_leavesInTree)
    for (KVXPolyMeshHuffmanCell* leaf : _leaves) delete leaf;
  _cells.RemoveAll();
}

int KVXPolyMeshHuffmanTable::AddSymbol(int iSymbol) {
  auto found = _bySymbol.find(iSymbol);
  _orderFlushed = false;
  if (found == _bySymbol.end()) {
    KVXPolyMeshHuffmanCell* cell = new (std::nothrow) KVXPolyMeshHuffmanCell(iSymbol);
    if (!cell) return -666;
    _leaves.push_back(cell);
    _bySymbol.emplace(iSymbol, cell);
    cell->_prev = _tail;
    if (_tail)
      _tail->_next = cell;
    else
      _head = cell;
    _tail = cell;
    _firstOfCount.emplace(1, cell);
    return 0;
  }
  // The cell moves in front of the other cells of its old count, behind those
  // of the new one: what exchanging it with each smaller predecessor gives.
  KVXPolyMeshHuffmanCell* cell = found->second;
  const int count = cell->_count;
  KVXPolyMeshHuffmanCell* first = _firstOfCount[count];
  if (first == cell) {
    if (cell->_next && cell->_next->_count == count)
      _firstOfCount[count] = cell->_next;
    else
      _firstOfCount.erase(count);
  } else {
    // Unlink, then insert before first.
    cell->_prev->_next = cell->_next;
    if (cell->_next)
      cell->_next->_prev = cell->_prev;
    else
      _tail = cell->_prev;
    cell->_prev = first->_prev;
    cell->_next = first;
    if (first->_prev)
      first->_prev->_next = cell;
    else
      _head = cell;
    first->_prev = cell;
  }
  cell->_count = count + 1;
  _firstOfCount.emplace(count + 1, cell);
  return 0;
}

void KVXPolyMeshHuffmanTable::FlushCountOrder() {
  if (_orderFlushed) return;
  _cells.RemoveAll();
  for (KVXPolyMeshHuffmanCell* c = _head; c; c = c->_next) _cells.Append(c);
  _orderFlushed = true;
}

const KVXPolyMeshSobListOfHuffmanCell& KVXPolyMeshHuffmanTable::GetCells() {
  if (_encoding) FlushCountOrder();
  return _cells;
}

int KVXPolyMeshHuffmanTable::BuildTree() {
  FlushCountOrder();
  const int n = _cells.Size();
  if (n == 0) return -1;
  if (_root) return -666;
  for (int i = 1; i <= n; ++i) _cells[i]->_weight = _cells[i]->_count;
  if (n == 1) {
    _root = new (std::nothrow) KVXPolyMeshHuffmanCell();
    if (!_root) return -666;
    _root->_first = _cells[1];
    _root->_weight = _cells[1]->_weight;
    _leavesInTree = true;
    return 0;
  }
  // The working list is ordered by weight, largest first; among equal weights
  // by arrival (the leaves in table order, then the nodes as they are made),
  // which is where the merged node would be moved to.
  struct Entry {
    std::int64_t weight;
    std::int64_t arrival;
    KVXPolyMeshHuffmanCell* cell;
    bool operator<(const Entry& o) const { return weight != o.weight ? weight > o.weight : arrival < o.arrival; }
  };
  std::set<Entry> work;
  for (int i = 1; i <= n; ++i) work.insert(Entry{_cells[i]->_weight, i, _cells[i]});
  std::int64_t arrival = n;
  // Until the tree hangs together, the leaves are freed by the table and the
  // nodes made so far by this loop.
  std::vector<KVXPolyMeshHuffmanCell*> nodes;
  while (work.size() >= 2) {
    auto last = std::prev(work.end());
    KVXPolyMeshHuffmanCell* b = last->cell;
    work.erase(last);
    last = std::prev(work.end());
    KVXPolyMeshHuffmanCell* a = last->cell;
    work.erase(last);
    KVXPolyMeshHuffmanCell* node = new (std::nothrow) KVXPolyMeshHuffmanCell();
    if (!node) {
      // Detach the children so that only the nodes themselves are freed.
      for (KVXPolyMeshHuffmanCell* m : nodes) m->_first = m->_second = nullptr;
      for (KVXPolyMeshHuffmanCell* m : nodes) delete m;
      return -666;
    }
    node->_first = a;
    node->_second = b;
    node->_weight = a->_weight + b->_weight;
    nodes.push_back(node);
    work.insert(Entry{node->_weight, ++arrival, node});
  }
  _root = work.begin()->cell;
  _leavesInTree = true;
  return 0;
}

int KVXPolyMeshHuffmanTable::BuildCodes(KVXPolyMeshHuffmanCell* iCell, const unsigned char* iPrefix,
                                        int iPrefixLength) {
  if (!iCell) return 0;
  const int length = iPrefixLength + 1;
  unsigned char bits[kKVXPolyMeshMaxCodeLength / 8];
  std::memcpy(bits, iPrefix, sizeof bits);
  for (int branch = 0; branch < 2; ++branch) {
    KVXPolyMeshHuffmanCell* child = branch == 0 ? iCell->_first : iCell->_second;
    if (!child) continue;
    // Bits past the longest code are not kept: such a code is refused when written.
    if (length <= kKVXPolyMeshMaxCodeLength) {
      const unsigned char mask = static_cast<unsigned char>(0x80u >> ((length - 1) % 8));
      if (branch)
        bits[(length - 1) / 8] = static_cast<unsigned char>(bits[(length - 1) / 8] | mask);
      else
        bits[(length - 1) / 8] = static_cast<unsigned char>(bits[(length - 1) / 8] & ~mask);
    }
    if (child->_leaf) {
      std::memcpy(child->_code, bits, sizeof bits);
      child->_codeLength = length;
    }
    const int r = BuildCodes(child, bits, length);
    if (r) return r;
  }
  return 0;
}

int KVXPolyMeshHuffmanTable::BuildHuffmanCodes() {
  if (!_encoding) return 0;
  const int r = BuildTree();
  if (r) return r;
  const unsigned char empty[kKVXPolyMeshMaxCodeLength / 8] = {};
  return BuildCodes(_root, empty, 0);
}

int KVXPolyMeshHuffmanTable::InsertCode(int iSymbol, const unsigned char* iCode, int iCodeLength) {
  if (!iCode) return -666;
  if (iCodeLength < 1) return 1;
  if (iCodeLength > kKVXPolyMeshMaxCodeLength) return -666;
  if (!_root) {
    _root = new (std::nothrow) KVXPolyMeshHuffmanCell();
    if (!_root) return -666;
  }
  KVXPolyMeshHuffmanCell* node = _root;
  for (int k = 0; k < iCodeLength; ++k) {
    // Passing through a leaf: an earlier code is a prefix of this one.
    if (node->_leaf) return -666;
    const bool one = (iCode[k / 8] & (0x80u >> (k % 8))) != 0;
    KVXPolyMeshHuffmanCell*& child = one ? node->_second : node->_first;
    if (!child) {
      child = new (std::nothrow) KVXPolyMeshHuffmanCell();
      if (!child) return -666;
    }
    node = child;
  }
  // A node already in use: this code is a prefix of an earlier one, or a repeat.
  if (node->_leaf || node->_first || node->_second) return -666;
  node->_leaf = 1;
  node->_symbol = iSymbol;
  node->_codeLength = iCodeLength;
  std::memcpy(node->_code, iCode, static_cast<std::size_t>((iCodeLength + 7) / 8));
  _cells.Append(node);
  _maxCodeLength = -1;
  return 0;
}

const unsigned char* KVXPolyMeshHuffmanTable::GetCode(int iSymbol, int& oLength) const {
  oLength = 0;
  if (_encoding) {
    auto found = _bySymbol.find(iSymbol);
    if (found == _bySymbol.end()) return nullptr;
    oLength = found->second->_codeLength;
    return found->second->_code;
  }
  for (int i = 1; i <= _cells.Size(); ++i)
    if (_cells[i]->_symbol == iSymbol) {
      oLength = _cells[i]->_codeLength;
      return _cells[i]->_code;
    }
  return nullptr;
}

int KVXPolyMeshHuffmanTable::DecodeSymbol(KVXPolyMeshBitStream& ioBits, int& oSymbol) const {
  oSymbol = 0;
  const KVXPolyMeshHuffmanCell* node = _root;
  // Codes are at most 64 bits, so the walk ends within 64 reads.
  while (node) {
    if (node->_leaf && node->_symbol != 0) {
      oSymbol = node->_symbol;
      return 0;
    }
    int bit = 0;
    if (ioBits.ReadBit(bit)) return 1;
    node = bit ? node->_second : node->_first;
  }
  return 1;
}

int KVXPolyMeshHuffmanTable::GetMaxCodeLength() {
  if (_maxCodeLength >= 0) return _maxCodeLength;
  const KVXPolyMeshSobListOfHuffmanCell& cells = GetCells();
  int longest = 0;
  for (int i = 1; i <= cells.Size(); ++i) {
    if (!cells[i]) return -1;
    if (cells[i]->_codeLength > longest) longest = cells[i]->_codeLength;
  }
  _maxCodeLength = longest;
  return longest;
}
