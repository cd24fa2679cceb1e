/*
 * Sorts triangle records into a tree by grid position, so that a box query reads only the parts it
 * may meet. The stream constructor distributes a stream over child streams and recurses until the
 * depths run out, leaving leaves that are just a stream name. Query runs Collect, which calls Load
 * on the nodes it reaches; Load reads the stream and SplitInMemory goes on splitting by the same
 * Side rule. Iterators hold bare node pointers, so an iterator must be finished with before Prune
 * or the destructor frees its nodes.
 */
#include "KVXVCHInputTreeNode.h"

#include <istream>
#include <new>
#include <ostream>

#include "KVXGMQOutput.h"
#include "KVXVCHStreamManager.h"
#include "internal/KVXVCHRecordIO.h"

namespace {

constexpr int kRecordBytes = 18;
constexpr int kLoadedDepthY = 4;
constexpr int kLoadedDepthZ = 7;
const char kLowerLetter[3] = {'L', 'D', 'F'};
const char kUpperLetter[3] = {'R', 'U', 'B'};

void DeleteStream(KVXVCHStreamManager* iManager, const std::string& iName) {
  if (iManager->Delete(iName.c_str()) != 0)
    KVXGMQOutput::GetOut() << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb au delete de " << iName << "\n";
}

// The low byte comes first whatever the host order: 0x34, 0x12 gives 0x1234.
void Decode(const unsigned char* iBytes, std::uint16_t* oValues) {
  for (int i = 0; i < 9; ++i) oValues[i] = static_cast<std::uint16_t>(iBytes[2 * i] | (iBytes[2 * i + 1] << 8));
}

}  // namespace

// A vertex lying on the split plane already makes a straddler: with _split 100, the values 90, 95,
// 100 give 2, while 90, 95, 99 give 0.
int KVXVCHInputTreeNode::Side(const std::uint16_t* iRecord) const {
  const int a = iRecord[_axis], b = iRecord[3 + _axis], c = iRecord[6 + _axis];
  if (a < _split && b < _split && c < _split) return 0;
  if (a > _split && b > _split && c > _split) return 1;
  return 2;
}

// Both halves keep the split value as a bound: the full box splits at 32767, and its upper half,
// 32767 to 65535, at 49151.
KVXVCHInputTreeNode::Box KVXVCHInputTreeNode::Half(int iSide) const {
  Box half = _box;
  if (iSide == 0) half.hi[_axis] = static_cast<std::uint16_t>(_split);
  if (iSide == 1) half.lo[_axis] = static_cast<std::uint16_t>(_split);
  return half;
}

KVXVCHInputTreeNode::KVXVCHInputTreeNode(KVXVCHStreamManager* iManager, const std::string& iStreamName,
                                         const Box& iBox, int iDepthX, int iDepthY, int iDepthZ)
    : _box(iBox), _manager(iManager) {
  const int depths[3] = {iDepthX, iDepthY, iDepthZ};
  for (int k = 0; k < 3 && _axis < 0; ++k)
    if (depths[k] > 0) _axis = k;
  // No depth left: the stream stays unread until Collect meets this leaf, and the node now owns
  // it.
  if (_axis < 0) {
    _leaf = true;
    _streamName = iStreamName;
    return;
  }
  _split = (_box.lo[_axis] + _box.hi[_axis]) >> 1;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  std::istream* in = _manager->OpenForRead(iStreamName.c_str());
  if (!in) {
    out << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de " << iStreamName << "\n";
    _failed = true;
    return;
  }
  const std::string names[3] = {iStreamName + kLowerLetter[_axis], iStreamName + kUpperLetter[_axis],
                                iStreamName + "N"};
  // A child stream is created with its first record: an empty side costs no
  // scratch file (creating and removing files is what file mode pays most for).
  std::ostream* children[3] = {nullptr, nullptr, nullptr};
  bool allOpened = true;
  long long counts[3] = {0, 0, 0};
  unsigned char bytes[kRecordBytes];
  std::uint16_t record[9];
  while (in->read(reinterpret_cast<char*>(bytes), kRecordBytes)) {
    Decode(bytes, record);
    const int side = Side(record);
    if (!children[side]) {
      children[side] = _manager->OpenForWrite(names[side].c_str());
      if (!children[side]) {
        out << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de " << names[side] << "\n";
        allOpened = false;
        break;
      }
    }
    children[side]->write(reinterpret_cast<const char*>(bytes), kRecordBytes);
    ++counts[side];
  }
  // The state has to be read before Close, which destroys the streams in file mode.
  for (int s = 0; s < 3; ++s) _failed = _failed || (children[s] && !children[s]->good());
  if (!allOpened) _failed = true;
  _manager->Close(in);
  // Deleted before the children are built, so that records are not kept once per level, but after
  // Close, since in memory mode Delete destroys the stream object itself.
  DeleteStream(_manager, iStreamName);
  for (int s = 0; s < 3; ++s)
    if (children[s]) _manager->Close(children[s]);
  // _streamName is still empty here, so the destructor would not remove the partial children.
  if (!allOpened) {
    for (int s = 0; s < 3; ++s)
      if (children[s]) _manager->Delete(names[s].c_str());
    return;
  }

  // Straddlers: split on the remaining axes, or kept by this node.
  int nDepths[3] = {iDepthX, iDepthY, iDepthZ};
  // The straddlers keep the same box, so another split on this axis would use the same plane and
  // send them all to N again.
  nDepths[_axis] = 0;
  if (counts[2] > 0) {
    if (nDepths[0] > 0 || nDepths[1] > 0 || nDepths[2] > 0) {
      _n = new (std::nothrow) KVXVCHInputTreeNode(_manager, names[2], _box, nDepths[0], nDepths[1], nDepths[2]);
      if (!_n) {
        _failed = true;
        _manager->Delete(names[2].c_str());
      }
    } else {
      _streamName = names[2];
    }
  }
  int sideDepths[3] = {iDepthX, iDepthY, iDepthZ};
  --sideDepths[_axis];
  for (int s = 0; s < 2; ++s) {
    if (counts[s] == 0) continue;
    KVXVCHInputTreeNode* child =
        new (std::nothrow) KVXVCHInputTreeNode(_manager, names[s], Half(s), sideDepths[0], sideDepths[1], sideDepths[2]);
    if (!child) {
      _failed = true;
      _manager->Delete(names[s].c_str());
    }
    (s == 0 ? _l : _r) = child;
  }
  // The children are fully built by now, so a failure climbs one level per constructor up to the
  // root; one met later by Load marks only its node and the iterator.
  for (const KVXVCHInputTreeNode* child : {_l, _r, _n})
    if (child && child->_failed) _failed = true;
}

KVXVCHInputTreeNode::KVXVCHInputTreeNode(KVXVCHStreamManager* iManager, std::vector<std::uint16_t>&& ioRecords,
                                         const Box& iBox, int iDepthY, int iDepthZ)
    : _box(iBox), _manager(iManager) {
  _loaded = true;
  SplitInMemory(std::move(ioRecords), iDepthY, iDepthZ);
}

void KVXVCHInputTreeNode::SplitInMemory(std::vector<std::uint16_t>&& ioRecords, int iDepthY, int iDepthZ) {
  if (iDepthY > 0)
    _axis = 1;
  else if (iDepthZ > 0)
    _axis = 2;
  else {
    _axis = -1;
    _leaf = true;
    _records = std::move(ioRecords);
    return;
  }
  _split = (_box.lo[_axis] + _box.hi[_axis]) >> 1;
  std::vector<std::uint16_t> parts[3];
  const std::size_t nbRecords = ioRecords.size() / 9;
  for (std::size_t r = 0; r < nbRecords; ++r) {
    const std::uint16_t* record = ioRecords.data() + 9 * r;
    std::vector<std::uint16_t>& part = parts[Side(record)];
    part.insert(part.end(), record, record + 9);
  }
  // Swapping with an empty vector frees the parent's copy before the recursion; clear would keep
  // the memory.
  std::vector<std::uint16_t>().swap(ioRecords);
  _records.clear();
  const int depthY = _axis == 1 ? iDepthY - 1 : iDepthY;
  const int depthZ = _axis == 2 ? iDepthZ - 1 : iDepthZ;
  for (int s = 0; s < 2; ++s) {
    if (parts[s].empty()) continue;
    KVXVCHInputTreeNode* child = new (std::nothrow) KVXVCHInputTreeNode(_manager, std::move(parts[s]), Half(s), depthY, depthZ);
    if (!child) _failed = true;
    (s == 0 ? _l : _r) = child;
  }
  // Straddlers of a y split go to N while z depth remains; otherwise they stay in _records, which
  // Collect reads only from nodes without _n.
  if (parts[2].empty()) return;
  if (_axis == 1 && iDepthZ > 0) {
    _n = new (std::nothrow) KVXVCHInputTreeNode(_manager, std::move(parts[2]), _box, 0, iDepthZ);
    if (!_n) _failed = true;
  } else {
    _records = std::move(parts[2]);
  }
}

KVXVCHInputTreeNode::~KVXVCHInputTreeNode() {
  delete _l;
  delete _r;
  delete _n;
  // The name is kept after loading, so the stream is removed here whether or not it was ever read.
  if (!_streamName.empty()) DeleteStream(_manager, _streamName);
}

bool KVXVCHInputTreeNode::ReadRecords(KVXVCHStreamManager* iManager, const std::string& iStreamName,
                                      std::vector<std::uint16_t>& oRecords) {
  oRecords.clear();
  std::istream* in = iManager->OpenForReadAtEnd(iStreamName.c_str());
  if (!in) {
    KVXGMQOutput::GetOut() << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de " << iStreamName << "\n";
    return false;
  }
  const std::streamoff length = in->tellg();
  // A trailing partial record is dropped: 40 bytes give 2 records.
  const std::size_t nbRecords = length > 0 ? static_cast<std::size_t>(length) / kRecordBytes : 0;
  std::vector<unsigned char> bytes(nbRecords * kRecordBytes);
  in->seekg(0, std::ios::beg);
  bool ok = length >= 0 && static_cast<bool>(in->read(reinterpret_cast<char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size())));
  iManager->Close(in);
  if (!ok) {
    KVXGMQOutput::GetOut() << "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de " << iStreamName << "\n";
    return false;
  }
  oRecords.resize(nbRecords * 9);
  for (std::size_t r = 0; r < nbRecords; ++r) Decode(bytes.data() + kRecordBytes * r, oRecords.data() + 9 * r);
  return true;
}

bool KVXVCHInputTreeNode::Load() {
  _loaded = true;
  std::vector<std::uint16_t> records;
  if (!ReadRecords(_manager, _streamName, records)) {
    _failed = true;
    return false;
  }
  // Only an unsplit leaf is split here: a node split on streams already uses _axis and _split for
  // its children, so its straddlers just fill _records.
  if (_leaf && !_l && !_r && !_n) {
    _leaf = false;
    SplitInMemory(std::move(records), kLoadedDepthY, kLoadedDepthZ);
  } else {
    _records = std::move(records);
  }
  return true;
}

void KVXVCHInputTreeNode::Collect(const int iLo[3], const int iHi[3], KVXVCHInputTreeIterator& ioIterator) {
  KVXVCHInputTreeNode* node = this;
  while (node) {
    // Load may turn a leaf into a split node, so it must come before _n, _axis and _l are looked
    // at.
    if (!node->_streamName.empty() && !node->_loaded && !node->Load()) ioIterator._failed = true;
    if (node->_n)
      node->_n->Collect(iLo, iHi, ioIterator);
    else
      ioIterator._nodes.push_back(node);
    if (node->_axis < 0) return;
    // L holds only values below the split and R only values above it: with split 100, a box from
    // 100 to 150 skips L, and one from 50 to 100 skips R. Straddlers were taken above in both
    // cases.
    if (iLo[node->_axis] < node->_split && node->_l) node->_l->Collect(iLo, iHi, ioIterator);
    node = iHi[node->_axis] > node->_split ? node->_r : nullptr;
  }
}

KVXVCHInputTreeIterator* KVXVCHInputTreeNode::Query(int iX0, int iX1, int iY0, int iY1, int iZ0, int iZ1) {
  KVXVCHInputTreeIterator* iterator = new (std::nothrow) KVXVCHInputTreeIterator;
  if (!iterator) return nullptr;
  const int lo[3] = {iX0, iY0, iZ0}, hi[3] = {iX1, iY1, iZ1};
  Collect(lo, hi, *iterator);
  return iterator;
}

// Follows the R side in the loop and recurses into L. With iB -1, an L whose split is below iA is
// freed whole: split 100 and iA 120 mean that its x values are all under 100. The _n subtrees are
// not walked; they go only with their parent.
void KVXVCHInputTreeNode::Prune(int iA, int iB) {
  KVXVCHInputTreeNode* node = this;
  while (node) {
    if (node->_axis == 0) {
      if (node->_split >= iA) {
        if (node->_l) node->_l->Prune(iA, iB);
      } else if (iB == -1) {
        delete node->_l;
        node->_l = nullptr;
      } else if (node->_l) {
        // This half lies wholly before iA, so it can be freed row by row on y; the -1 tells the
        // calls below that the x test is settled.
        node->_l->Prune(-1, iB);
      }
    } else if (node->_axis == 1 && iA == -1) {
      if (node->_split < iB) {
        delete node->_l;
        node->_l = nullptr;
      } else if (node->_l) {
        node->_l->Prune(-1, iB);
      }
    } else {
      return;
    }
    node = node->_r;
  }
}

const std::uint16_t* KVXVCHInputTreeIterator::Next() {
  while (!_nodes.empty()) {
    const KVXVCHInputTreeNode* node = _nodes.back();
    // The pointer leads into the node's own _records; nothing is copied.
    if (_record < static_cast<std::size_t>(node->GetNbRecords())) return node->_records.data() + 9 * _record++;
    _nodes.pop_back();
    _record = 0;
  }
  return nullptr;
}
