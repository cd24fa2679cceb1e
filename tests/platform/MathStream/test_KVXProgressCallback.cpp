/*
 * Checks how progress travels from nested tasks up to a root callback or a progress bar.
 * SetProgress turns a share done into a percentage, each child maps it into its own range of the
 * parent, and the root hands the result to ReportPercent. The boolean answer comes back down the
 * same chain, false meaning that the caller should stop. Children hold references on their parents
 * and an adapter holds one on its bar, so the order of Release calls decides when objects die.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KVXGMQProgressBar.h"
#include "KVXProgressCallback.h"
#include "KVXProgressCallbackAdapter.h"
#include "KVXTestDiagnostics.h"

namespace {

// A root callback that records what it receives and answers as told.
class RecordingCallback : public KVXProgressCallback {
 public:
  explicit RecordingCallback(bool* ioDeleted = nullptr) : _deleted(ioDeleted) {}
  ~RecordingCallback() override {
    if (_deleted) *_deleted = true;
  }
  std::vector<double> percents;
  bool answer = true;

 protected:
  bool ReportPercent(double iPercent) override {
    percents.push_back(iPercent);
    return answer;
  }

 private:
  // Points to a flag owned by the test, which must outlive this object because the destructor
  // writes to it; null when deletion is not watched.
  bool* _deleted;
};

// Shares outside 0 to 1 are clamped, so 5 of 4 gives 100 and -1 of 4 gives 0. A zero, negative or
// NaN total, or a NaN share, reports 0 and still reaches the root once.
TEST(KVXProgressCallback, RootReportsTheShareDoneAsAClampedPercentage) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double done, total, percent;
  } cases[] = {{1, 4, 25},  {0, 10, 0}, {10, 10, 100}, {5, 4, 100}, {-1, 4, 0},
               {3, 0, 0},   {3, -2, 0}, {nan, 4, 0},   {1, nan, 0}, {1, inf, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
    RecordingCallback root;
    EXPECT_TRUE(root.SetProgress(c.done, c.total));
    ASSERT_EQ(root.percents.size(), 1u);
    EXPECT_DOUBLE_EQ(root.percents[0], c.percent);
    EXPECT_DOUBLE_EQ(root.GetLastPercent(), c.percent);
  }
  KVXProgressCallback plain;
  EXPECT_TRUE(plain.SetProgress(1, 2)) << "the default root accepts";
}

TEST(KVXProgressCallback, ChildrenMapTheirRangeIntoTheParentsAndPassFalseBack) {
  RecordingCallback root;
  KVXProgressCallback child(&root, 20, 60);
  KVXProgressCallback grandchild(&child, 50, 100);
  // Worked example for the grandchild at 1 of 2: its 50% lies at 50 + 0.5 * 50 = 75% of the child,
  // which is 20 + 0.75 * 40 = 50% of the root.
  struct Case {
    KVXProgressCallback* reporter;
    double done, total, rootPercent;
  } cases[] = {{&child, 50, 100, 40},     {&child, 0, 1, 20},       {&child, 1, 1, 60},
               {&child, 2, 1, 60},        {&grandchild, 0, 1, 40},  {&grandchild, 1, 2, 50},
               {&grandchild, 1, 1, 60}};
  for (const Case& c : cases) {
    root.percents.clear();
    EXPECT_TRUE(c.reporter->SetProgress(c.done, c.total));
    ASSERT_EQ(root.percents.size(), 1u);
    EXPECT_DOUBLE_EQ(root.percents[0], c.rootPercent) << c.done << "/" << c.total;
  }
  EXPECT_DOUBLE_EQ(child.GetLastPercent(), 100.0) << "grandchild at 100% is child at 100%";
  EXPECT_EQ(grandchild.GetParent(), &child);
  EXPECT_EQ(child.GetFrom(), 20.0);
  EXPECT_EQ(child.GetTo(), 60.0);
  root.answer = false;
  // The refusal passes through two levels here and one below.
  EXPECT_FALSE(grandchild.SetProgress(1, 3));
  EXPECT_FALSE(child.SetProgress(1, 3));
}

TEST(KVXProgressCallback, ChildHoldsAReferenceOnItsParent) {
  bool rootDeleted = false;
  auto* root = new RecordingCallback(&rootDeleted);
  auto* child = new KVXProgressCallback(root, 0, 50);
  EXPECT_EQ(root->GetRefCount(), 2u);
  // Drops the test's own reference; the child's is now the only one, which keeps root valid for
  // the checks that follow.
  root->Release();
  EXPECT_FALSE(rootDeleted);
  EXPECT_TRUE(child->SetProgress(1, 1));
  EXPECT_EQ(root->percents, std::vector<double>{50.0});
  child->Release();
  EXPECT_TRUE(rootDeleted);
}

TEST(KVXProgressCallbackAdapter, HoldsItsBarAndForwardsPercentages) {
  bool barDeleted = false;
  kvxtest::CountingProgressBar* bar = kvxtest::CountingProgressBar::New(-1, &barDeleted);
  auto* adapter = new KVXProgressCallbackAdapter(bar);
  EXPECT_EQ(adapter->GetBar(), bar);
  EXPECT_EQ(bar->GetRefCount(), 2u);
  bar->Release();  // the caller's reference; the adapter's keeps the bar alive
  ASSERT_FALSE(barDeleted);
  EXPECT_TRUE(adapter->SetProgress(1, 4));
  {
    // The inner scope ends the child, and with it its reference on the adapter, before the adapter
    // is released; otherwise the bar would not be deleted at that point. 50% of the range 20 to 60
    // reaches the bar as 40.
    KVXProgressCallback child(adapter, 20, 60);
    EXPECT_TRUE(child.SetProgress(50, 100));
  }
  EXPECT_EQ(bar->Percents(), (std::vector<double>{25.0, 40.0}));
  EXPECT_DOUBLE_EQ(bar->GetPercent(), 40.0);
  adapter->Release();
  EXPECT_TRUE(barDeleted);

  KVXProgressCallbackAdapter without(nullptr);
  EXPECT_TRUE(without.SetProgress(1, 2)) << "no bar: every report is accepted";
}

// The bar accepts the first allowed calls and refuses the rest. A refusal does not block later
// reports: all five reach the bar, as 2, 4, 6, 8 and 10 percent, so stopping is up to the caller
// that receives false.
TEST(KVXProgressCallbackAdapter, BarAnsweringFalseStopsTheCaller) {
  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    kvxtest::CountingProgressBar* bar = kvxtest::CountingProgressBar::New(allowed);
    KVXProgressCallbackAdapter adapter(bar);
    KVXProgressCallback child(&adapter, 0, 10);
    std::vector<bool> answers;
    for (int i = 1; i <= 5; ++i) answers.push_back(child.SetProgress(i, 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(answers[i], i < allowed) << "call " << i + 1;
    EXPECT_EQ(bar->Calls(), 5);
    EXPECT_TRUE(bar->IsMonotonic());
    EXPECT_DOUBLE_EQ(bar->Last(), 10.0);
    // The adapter still holds its own reference until the end of this loop pass.
    bar->Release();
  }
}

TEST(KVXGMQProgressBar, DefaultBarKeepsThePercentageAndAccepts) {
  auto* bar = new KVXGMQProgressBar;
  EXPECT_EQ(bar->GetPercent(), 0.0);
  EXPECT_TRUE(bar->SetPercent(33.0));
  EXPECT_EQ(bar->GetPercent(), 33.0);
  bar->Release();
}

}  // namespace
