#include "KVXPolySPOctreeMergeLists.h"

namespace {

constexpr int kEnd = 0x7fffffff;

// A tournament over the eight heads: a leaf-to-root replay after each step
// costs three comparisons, against seven for a plain scan of the heads.
struct Tournament {
  const int* const* lists;
  const int* counts;
  int pos[8];
  int head[8];
  int level1[4];
  int level2[2];
  int root;

  // Equal heads go to the second of the pair.
  int Play(int a, int b) const { return head[a] < head[b] ? a : b; }
  int Head(int i) const {
    return (lists[i] && pos[i] < counts[i]) ? lists[i][pos[i]] : kEnd;
  }
  void Replay(int i) {
    const int p = i >> 1;
    level1[p] = Play(2 * p, 2 * p + 1);
    const int q = p >> 1;
    level2[q] = Play(level1[2 * q], level1[2 * q + 1]);
    root = Play(level2[0], level2[1]);
  }
};

}  // namespace

int KVXPolySPOctreeMergeLists(const int* const iLists[8], const int iCounts[8], int* oOutput) {
  return KVXPolySPOctreeMergeLists(iLists, iCounts, oOutput, 0x7fffffff);
}

int KVXPolySPOctreeMergeLists(const int* const iLists[8], const int iCounts[8], int* oOutput, int iCapacity) {
  Tournament t;
  t.lists = iLists;
  t.counts = iCounts;
  for (int i = 0; i < 8; ++i) {
    t.pos[i] = 0;
    t.head[i] = t.Head(i);
  }
  for (int p = 0; p < 4; ++p) t.level1[p] = t.Play(2 * p, 2 * p + 1);
  for (int q = 0; q < 2; ++q) t.level2[q] = t.Play(t.level1[2 * q], t.level1[2 * q + 1]);
  t.root = t.Play(t.level2[0], t.level2[1]);

  int value = t.head[t.root];
  if (value == kEnd) return 0;
  if (iCapacity < 1) return -1;
  int written = 0;
  oOutput[written++] = value;
  int last = value;
  for (;;) {
    const int w = t.root;
    ++t.pos[w];
    t.head[w] = t.Head(w);
    t.Replay(w);
    value = t.head[t.root];
    if (value == kEnd) return written;
    if (value == last) continue;
    if (written >= iCapacity) return -1;
    oOutput[written++] = value;
    last = value;
  }
}
