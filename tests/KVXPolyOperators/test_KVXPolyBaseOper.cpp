/*
 * Checks how a polygon operator holds its progress bar and its progress callback, and which
 * references it takes and gives back. The ownership tests create a bar or callback on the heap,
 * hand it to an operator and read the reference count and a flag set by the destructor, mostly
 * after the operator has gone out of scope. The flag is a local of the test, so it can still be
 * read once the object is gone. The test's own reference comes from `new` and ends with Release.
 * The last test checks that the default Run of an analysis operator fails.
 */
#include <gtest/gtest.h>

#include "KVXGMQProgressBar.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyBaseOper.h"
#include "KVXProgressCallback.h"
#include "KVXProgressCallbackAdapter.h"
#include "KVXTestSelfAssign.h"

namespace {

// A progress bar whose lifetime the test can watch.
class WatchedBar : public KVXGMQProgressBar {
 public:
  explicit WatchedBar(bool* ioDeleted) : _deleted(ioDeleted) {}
  // Counts the report and gives back `answer`, so a test can decide what the adapter's SetProgress
  // returns.
  bool SetPercent(double iPercent) override {
    ++calls;
    last = iPercent;
    return answer;
  }
  int calls = 0;
  double last = -1.0;
  bool answer = true;

 protected:
  // Protected, so a test cannot delete the bar directly and has to end its life through Release.
  ~WatchedBar() override { *_deleted = true; }

 private:
  bool* _deleted;
};

class WatchedCallback : public KVXProgressCallback {
 public:
  explicit WatchedCallback(bool* ioDeleted) : _deleted(ioDeleted) {}
  ~WatchedCallback() override { *_deleted = true; }

 private:
  bool* _deleted;
};

// An analysis operator that provides no Run of its own.
class BareAnalysis : public KVXPolyAnalyzeOper {};

TEST(KVXPolyBaseOper, NoBarNoCallbackGivesNull) {
  KVXPolyBaseOper op;
  EXPECT_EQ(op.GetCallback(), nullptr);
  EXPECT_EQ(op.GetProgressCallback(), nullptr);
  // Asking again shows that the first request left no adapter behind.
  EXPECT_EQ(op.GetProgressCallback(), nullptr);
}

TEST(KVXPolyBaseOper, AdapterIsMadeOnceAndForwardsToTheBar) {
  bool barDeleted = false;
  auto* bar = new WatchedBar(&barDeleted);
  {
    KVXPolyBaseOper op;
    op.SetCallback(bar);
    EXPECT_EQ(op.GetCallback(), bar);
    KVXProgressCallback* first = op.GetProgressCallback();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(op.GetProgressCallback(), first);
    EXPECT_TRUE(first->SetProgress(1, 4));
    EXPECT_EQ(bar->calls, 1);
    // Step 1 of 4 reaches the bar as 100 * 1 / 4 = 25 percent.
    EXPECT_DOUBLE_EQ(bar->last, 25.0);
    bar->answer = false;
    EXPECT_FALSE(first->SetProgress(2, 4));
  }
  EXPECT_FALSE(barDeleted);  // the caller's reference remains
  // The adapter held the bar too, so a count of 1 shows that it went with the operator.
  EXPECT_EQ(bar->GetRefCount(), 1u);
  bar->Release();
  EXPECT_TRUE(barDeleted);
}

TEST(KVXPolyBaseOper, GivenCallbackWinsOverTheBar) {
  bool barDeleted = false, cbDeleted = false;
  auto* bar = new WatchedBar(&barDeleted);
  auto* cb = new WatchedCallback(&cbDeleted);
  {
    KVXPolyBaseOper op;
    op.SetCallback(bar);
    op.SetProgressCallback(cb);
    EXPECT_EQ(op.GetProgressCallback(), cb);
    EXPECT_TRUE(op.GetProgressCallback()->SetProgress(1, 2));
    EXPECT_EQ(bar->calls, 0);  // no adapter was made
    op.SetProgressCallback(cb);  // the same again changes nothing
    EXPECT_EQ(cb->GetRefCount(), 2u);
  }
  EXPECT_EQ(bar->GetRefCount(), 1u);
  EXPECT_EQ(cb->GetRefCount(), 1u);
  bar->Release();
  cb->Release();
  EXPECT_TRUE(barDeleted);
  EXPECT_TRUE(cbDeleted);
}

TEST(KVXPolyBaseOper, NullBarReleasesTheFormerOnce) {
  bool barDeleted = false;
  auto* bar = new WatchedBar(&barDeleted);
  KVXPolyBaseOper op;
  op.SetCallback(bar);
  EXPECT_EQ(bar->GetRefCount(), 2u);
  op.SetCallback(nullptr);
  EXPECT_EQ(op.GetCallback(), nullptr);
  EXPECT_EQ(bar->GetRefCount(), 1u);
  // There is nothing left to release here; a second release of the old bar would take the count
  // from 1 to 0 and delete it under the test.
  op.SetCallback(nullptr);
  EXPECT_EQ(bar->GetRefCount(), 1u);
  bar->Release();
  EXPECT_TRUE(barDeleted);
}

// Setting the bar already held, when the operator holds the only reference,
// must not release it before taking it again.
TEST(KVXPolyBaseOper, SettingTheHeldBarAgainKeepsIt) {
  bool barDeleted = false;
  auto* bar = new WatchedBar(&barDeleted);
  {
    KVXPolyBaseOper op;
    op.SetCallback(bar);
    bar->Release();  // the operator's reference is the only one left
    op.SetCallback(op.GetCallback());
    EXPECT_FALSE(barDeleted);
    ASSERT_EQ(op.GetCallback(), bar);
    // The count is read before GetProgressCallback, because an adapter takes a reference of its
    // own on the bar.
    EXPECT_EQ(bar->GetRefCount(), 1u);
    ASSERT_NE(op.GetProgressCallback(), nullptr);
    EXPECT_TRUE(op.GetProgressCallback()->SetProgress(1, 2));
    EXPECT_EQ(bar->calls, 1);
  }
  EXPECT_TRUE(barDeleted);
}

// The adapter made on a first bar keeps that bar alive, so a later SetCallback
// can never leave it forwarding to a released bar.
TEST(KVXPolyBaseOper, AdapterNeverForwardsToAReleasedBar) {
  bool firstDeleted = false, secondDeleted = false;
  auto* first = new WatchedBar(&firstDeleted);
  auto* second = new WatchedBar(&secondDeleted);
  {
    KVXPolyBaseOper op;
    op.SetCallback(first);
    KVXProgressCallback* adapter = op.GetProgressCallback();
    ASSERT_NE(adapter, nullptr);
    op.SetCallback(second);
    first->Release();  // the host drops its own reference too
    EXPECT_FALSE(firstDeleted);
    // The adapter is not made anew for the second bar: this report goes to the first one, which
    // only the adapter keeps alive by now.
    EXPECT_TRUE(op.GetProgressCallback()->SetProgress(3, 6));
    EXPECT_EQ(first->calls, 1);
  }
  EXPECT_TRUE(firstDeleted);
  EXPECT_FALSE(secondDeleted);
  second->Release();
  EXPECT_TRUE(secondDeleted);
}

TEST(KVXPolyBaseOper, CopiesReleaseEachReferenceOnce) {
  bool barDeleted = false, cbDeleted = false;
  auto* bar = new WatchedBar(&barDeleted);
  auto* cb = new WatchedCallback(&cbDeleted);
  {
    KVXPolyBaseOper op;
    op.SetCallback(bar);
    op.SetProgressCallback(cb);
    KVXPolyBaseOper copy(op);
    KVXPolyBaseOper assigned;
    assigned = op;
    kvxtest::AssignToItself(assigned);
    EXPECT_EQ(copy.GetProgressCallback(), cb);
    EXPECT_EQ(assigned.GetCallback(), bar);
  }
  // Three operators shared both objects. A copy that took no reference would end below 1, one that
  // gave none back above it.
  EXPECT_EQ(bar->GetRefCount(), 1u);
  EXPECT_EQ(cb->GetRefCount(), 1u);
  bar->Release();
  cb->Release();
  EXPECT_TRUE(barDeleted && cbDeleted);
}

TEST(KVXPolyAnalyzeOper, DefaultRunFails) {
  BareAnalysis op;
  EXPECT_EQ(op.Run(), KVX_E_FAIL);
  KVXPolyAnalyzeOper base;
  EXPECT_EQ(base.GetMesh(), nullptr);
  EXPECT_EQ(base.Run(), KVX_E_FAIL);
}

}  // namespace
