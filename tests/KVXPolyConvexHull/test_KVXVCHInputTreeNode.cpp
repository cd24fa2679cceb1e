/*
 * Builds input trees over streams of triangle records and checks what their queries return, which
 * streams remain and how failures show. WriteRecords fills a named stream, the root's constructor
 * distributes it into streams whose names add L, R or N, and QueryAll drains an iterator into a
 * multiset so that results compare without regard to order. Records wholly on one side of the
 * split go to L or R, and those that touch or cross it go to N. The manager is declared before the
 * root in each test, so it is still alive when the tree's destruction removes the remaining
 * streams. Manager mode 1 keeps streams in memory, mode 0 in files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVXTestDiagnostics.h"
#include "KVXVCHInputTreeNode.h"
#include "KVXVCHStreamManager.h"

namespace {

using Record = std::array<std::uint16_t, 9>;

// The ASSERT leaves this helper alone, not the calling test, which then carries on with a stream
// that was not written.
void WriteRecords(KVXVCHStreamManager& ioManager, const std::string& iName, const std::vector<Record>& iRecords) {
  std::ostream* out = ioManager.OpenForWrite(iName.c_str());
  ASSERT_NE(out, nullptr);
  for (const Record& r : iRecords)
    for (std::uint16_t v : r) {
      // Low byte first, whatever the host's byte order: 40000 is 0x9C40 and goes out as 40 9C. A
      // record therefore takes 18 bytes.
      const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
      out->write(bytes, 2);
    }
  ioManager.Close(out);
}

// Looks a stream up by trying to open it. Close also receives the null of a failed open, and the
// comparison afterwards uses the pointer's value without touching the stream.
bool Exists(KVXVCHStreamManager& ioManager, const std::string& iName) {
  std::istream* in = ioManager.OpenForRead(iName.c_str());
  ioManager.Close(in);
  return in != nullptr;
}

// A multiset keeps duplicates, so a record returned twice by mistake shows up in the comparisons.
// When Query gives no iterator the result is empty and oFailed is left as the caller set it. The
// failure flag is read after Next has returned null, since loading can fail during the iteration.
std::multiset<Record> QueryAll(KVXVCHInputTreeNode& ioRoot, int iX0, int iX1, int iY0, int iY1, int iZ0, int iZ1,
                               bool* oFailed = nullptr) {
  std::unique_ptr<KVXVCHInputTreeIterator> it(ioRoot.Query(iX0, iX1, iY0, iY1, iZ0, iZ1));
  std::multiset<Record> found;
  if (!it) return found;
  while (const std::uint16_t* r = it->Next()) {
    Record rec;
    std::copy(r, r + 9, rec.begin());
    found.insert(rec);
  }
  if (oFailed) *oFailed = it->HasFailed();
  return found;
}

Record Triangle(int x0, int y0, int z0, int x1, int y1, int z1, int x2, int y2, int z2) {
  return Record{static_cast<std::uint16_t>(x0), static_cast<std::uint16_t>(y0), static_cast<std::uint16_t>(z0),
                static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1), static_cast<std::uint16_t>(z1),
                static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), static_cast<std::uint16_t>(z2)};
}

// The full box spans 0 to 65535 in x, which puts the split at 32767. The three records sit right
// around it: the first ends at 32766 and goes left, the second starts exactly on 32767 and counts
// as across, the third starts at 32768 and goes right.
TEST(KVXVCHInputTreeNode, VertexOnTheSplitGoesAcross) {
  kvxtest::CaptureOutput capture;
  KVXVCHStreamManager manager(1);
  const std::vector<Record> records = {Triangle(10, 1, 1, 20, 1, 1, 32766, 1, 1),
                                       Triangle(32767, 5, 5, 40000, 5, 5, 50000, 5, 5),
                                       Triangle(32768, 9, 9, 40000, 9, 9, 65534, 9, 9)};
  WriteRecords(manager, "InMemory_IF", records);
  KVXVCHInputTreeNode root(&manager, "InMemory_IF", KVXVCHInputTreeNode::FullBox(), 1, 0, 0);
  EXPECT_FALSE(root.HasFailed());
  EXPECT_EQ(root.GetAxis(), 0);
  EXPECT_EQ(root.GetSplit(), 32767);
  ASSERT_NE(root.GetL(), nullptr);
  ASSERT_NE(root.GetR(), nullptr);
  EXPECT_EQ(root.GetN(), nullptr);  // no depth left: the node keeps its straddlers
  EXPECT_EQ(root.GetStreamName(), "InMemory_IFN");
  EXPECT_EQ(root.GetL()->GetStreamName(), "InMemory_IFL");
  EXPECT_EQ(root.GetR()->GetStreamName(), "InMemory_IFR");
  EXPECT_FALSE(Exists(manager, "InMemory_IF"));  // distributed, then deleted

  // A query below the split meets L and the straddler, not R.
  EXPECT_EQ(QueryAll(root, 0, 100, 0, 65535, 0, 65535), (std::multiset<Record>{records[0], records[1]}));
  // This counts the records held by the node itself, here the one straddler, not the three of the
  // whole tree.
  EXPECT_EQ(root.GetNbRecords(), 1);
  EXPECT_EQ(QueryAll(root, 0, 65535, 0, 65535, 0, 65535).size(), 3u);
}

TEST(KVXVCHInputTreeNode, EmptyInputGivesEmptyQueries) {
  KVXVCHStreamManager manager(1);
  WriteRecords(manager, "InMemory_IF", {});
  KVXVCHInputTreeNode root(&manager, "InMemory_IF", KVXVCHInputTreeNode::FullBox(), 7, 3, 0);
  EXPECT_FALSE(root.HasFailed());
  EXPECT_EQ(root.GetL(), nullptr);
  EXPECT_EQ(root.GetR(), nullptr);
  EXPECT_EQ(root.GetN(), nullptr);
  EXPECT_EQ(root.GetNbRecords(), 0);
  // The input stream is consumed even though it held nothing, and no child stream is created for
  // it.
  for (const char* suffix : {"", "L", "R", "N"}) EXPECT_FALSE(Exists(manager, std::string("InMemory_IF") + suffix));
  EXPECT_TRUE(QueryAll(root, 0, 65535, 0, 65535, 0, 65535).empty());
}

TEST(KVXVCHInputTreeNode, UnreadableStreamIsAFailure) {
  kvxtest::CaptureOutput capture;
  KVXVCHStreamManager manager(1);
  KVXVCHInputTreeNode root(&manager, "InMemory_IF", KVXVCHInputTreeNode::FullBox(), 7, 3, 0);
  EXPECT_TRUE(root.HasFailed());
  EXPECT_NE(capture.Text().find("KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de InMemory_IF\n"),
            std::string::npos);

  // A leaf whose stream vanished before it is loaded: the query says so.
  KVXVCHStreamManager files(1);
  WriteRecords(files, "InMemory_IF", {Triangle(1, 1, 1, 2, 2, 2, 3, 3, 3)});
  // With no levels to split, the constructor builds a leaf without reading the stream. That is why
  // it reports no failure here and why the deletion below is noticed at the query.
  KVXVCHInputTreeNode leaf(&files, "InMemory_IF", KVXVCHInputTreeNode::FullBox(), 0, 0, 0);
  EXPECT_TRUE(leaf.IsLeaf());
  EXPECT_FALSE(leaf.HasFailed());
  files.Delete("InMemory_IF");
  // Starting from false also proves that Query gave an iterator: without one, QueryAll would
  // return early and leave the flag alone.
  bool failed = false;
  EXPECT_TRUE(QueryAll(leaf, 0, 65535, 0, 65535, 0, 65535, &failed).empty());
  EXPECT_TRUE(failed);
}

// Random triangles of a few sizes: every query returns each record at most once
// and every record whose bounding box meets the query box; a full query returns
// them all; the streams are all gone once the tree is destroyed.
TEST(KVXVCHInputTreeNode, QueriesCoverEveryMeetingTriangleInBothModes) {
  kvxtest::CaptureOutput capture;
  for (int inMemory = 0; inMemory <= 1; ++inMemory) {
    SCOPED_TRACE(inMemory);
    std::string base = "InMemory_IF";
    std::string dir;
    if (!inMemory) {
      // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
      // and not a pointer to a literal.
      char pattern[] = "/tmp/kvxtree_XXXXXX";
      ASSERT_NE(::mkdtemp(pattern), nullptr);
      dir = pattern;
      base = dir + "/hull_IF";
    }
    KVXVCHStreamManager manager(inMemory);
    std::mt19937 random(7);
    std::vector<Record> records;
    for (int t = 0; t < 3000; ++t) {
      // Out of 3000 triangles, 300 have size 20000, 900 have size 2000 and 1800 have size 100. The
      // large ones often cross a split and fill the N branches, while the small ones mostly sink
      // into L and R.
      const int size = (t % 10 == 0) ? 20000 : (t % 3 == 0 ? 2000 : 100);
      Record r;
      int origin[3];
      // The bounds keep coordinates within 1 to 65534, so the cast to 16 bits loses nothing. With
      // size 20000 the origin is at most 45534 and the offset at most 1 + 19999, which gives
      // 65534.
      for (int k = 0; k < 3; ++k) origin[k] = static_cast<int>(random() % static_cast<unsigned>(65535 - size));
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
          r[3 * v + k] = static_cast<std::uint16_t>(origin[k] + 1 + static_cast<int>(random() % static_cast<unsigned>(size)));
      records.push_back(r);
    }
    WriteRecords(manager, base, records);
    const std::multiset<Record> copies(records.begin(), records.end());
    {
      // Files cost a create and a delete per node: fewer levels there.
      KVXVCHInputTreeNode root(&manager, base, KVXVCHInputTreeNode::FullBox(), inMemory ? 7 : 3, inMemory ? 3 : 2, 0);
      ASSERT_FALSE(root.HasFailed());
      for (int q = 0; q < 40; ++q) {
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
          lo[k] = static_cast<int>(random() % 60000);
          hi[k] = lo[k] + static_cast<int>(random() % 5000);
        }
        const std::multiset<Record> found = QueryAll(root, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
        for (const Record& r : records) {
          bool meets = true;
          for (int k = 0; k < 3; ++k) {
            const int mn = std::min({r[k], r[3 + k], r[6 + k]}), mx = std::max({r[k], r[3 + k], r[6 + k]});
            // The intervals are closed, so a triangle that merely touches the query box must be
            // returned.
            meets = meets && mx >= lo[k] && mn <= hi[k];
          }
          if (meets) {
            // Comparing counts catches both a lost record and one returned twice, and still holds
            // if the random generator produced equal triangles. Returned records that do not meet
            // the box are not checked here.
            ASSERT_EQ(found.count(r), copies.count(r)) << q;
          }
        }
      }
      const std::multiset<Record> all = QueryAll(root, 0, 65535, 0, 65535, 0, 65535);
      EXPECT_EQ(all, copies);
      EXPECT_FALSE(Exists(manager, base));
    }
    // The tree is destroyed by now. The suffixes sample names from several levels, each level
    // adding one letter.
    for (const char* suffix : {"", "L", "R", "N", "LL", "LN", "RR", "NU", "ND"})
      EXPECT_FALSE(Exists(manager, base + suffix)) << suffix;
    if (!dir.empty()) {
      // An empty folder covers the nodes whose names the list above does not mention.
      EXPECT_TRUE(std::filesystem::is_empty(dir));
      std::filesystem::remove_all(dir);
    }
  }
}

// A side that gets no record gets no stream: with the name of the right-hand
// stream taken by a folder (no file can be created there), a split whose
// records all lie left succeeds, and one with a record on the right fails with
// the open line and leaves no stream behind.
TEST(KVXVCHInputTreeNode, EmptySideOpensNoStream) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"all left", {Triangle(10, 1, 1, 20, 1, 1, 30, 1, 1), Triangle(5, 5, 5, 6, 6, 6, 7, 7, 7)}, false},
      {"one right", {Triangle(10, 1, 1, 20, 1, 1, 30, 1, 1), Triangle(40000, 5, 5, 40001, 6, 6, 40002, 7, 7)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvxtest::CaptureOutput capture;
    char pattern[] = "/tmp/kvxtree_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string base = dir + "/hull_IF";
    ASSERT_TRUE(std::filesystem::create_directory(base + "R"));
    KVXVCHStreamManager manager(0);
    WriteRecords(manager, base, c.records);
    {
      KVXVCHInputTreeNode root(&manager, base, KVXVCHInputTreeNode::FullBox(), 1, 0, 0);
      EXPECT_EQ(root.HasFailed(), c.fails);
      const std::string line = "KVXVCHInputTreeNode::KVXVCHInputTreeNode pb a l'open de " + base + "R\n";
      const bool openLine = capture.Text().find(line) != std::string::npos;
      EXPECT_EQ(openLine, c.fails);
      if (!c.fails) {
        EXPECT_EQ(root.GetR(), nullptr);
        // No record touches the split, so the root keeps no stream of its own and its name is
        // empty.
        EXPECT_EQ(root.GetStreamName(), "");
        EXPECT_EQ(QueryAll(root, 0, 65535, 0, 65535, 0, 65535),
                  std::multiset<Record>(c.records.begin(), c.records.end()));
      }
      // Checked while the root is still alive: a failed constructor has to remove the input and
      // the left stream itself, without waiting for the destructor.
      if (c.fails) {
        for (const char* suffix : {"", "L", "N"}) EXPECT_FALSE(std::filesystem::exists(base + suffix)) << suffix;
      }
    }
    for (const char* suffix : {"", "L", "N"}) EXPECT_FALSE(std::filesystem::exists(base + suffix)) << suffix;
    EXPECT_TRUE(std::filesystem::is_directory(base + "R"));
    std::filesystem::remove_all(dir);
  }
}

// The sweep's rhythm: after pruning behind a slab, triangles wholly below it
// are no longer returned, and those at or after it still are.
TEST(KVXVCHInputTreeNode, PruneReleasesWhatLiesBehindTheFront) {
  KVXVCHStreamManager manager(1);
  const Record behind = Triangle(100, 100, 100, 200, 200, 200, 300, 100, 100);
  const Record ahead = Triangle(40000, 100, 100, 40100, 200, 200, 40200, 100, 100);
  const Record lowRow = Triangle(40000, 50, 100, 40100, 60, 200, 40200, 70, 100);
  const Record highRow = Triangle(40000, 60000, 100, 40100, 60100, 200, 40200, 60200, 100);
  WriteRecords(manager, "InMemory_IF", {behind, ahead, lowRow, highRow});
  KVXVCHInputTreeNode root(&manager, "InMemory_IF", KVXVCHInputTreeNode::FullBox(), 7, 3, 0);
  EXPECT_EQ(QueryAll(root, 0, 65535, 0, 65535, 0, 65535).size(), 4u);  // loads the leaves
  // With -1 as the row, x alone decides. The first triangle goes because it ends at x 300,
  // although its y reaches 200, and the others stay because they end at x 40200, beyond 30000.
  root.Prune(30000, -1);
  EXPECT_EQ(QueryAll(root, 0, 65535, 0, 65535, 0, 65535),
            (std::multiset<Record>{ahead, lowRow, highRow}));
  // Now both coordinates count. All three remaining triangles end at x 40200, before 45000, but
  // only the two ending at y 200 and y 70 lie below the row. The last one starts at y 60000 and is
  // still needed.
  root.Prune(45000, 30000);  // a row at y 30000 of the slab ending at x 45000
  EXPECT_EQ(QueryAll(root, 0, 65535, 0, 65535, 0, 65535), (std::multiset<Record>{highRow}));
}

}  // namespace
