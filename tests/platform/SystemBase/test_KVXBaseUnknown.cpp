/*
 * Checks reference counting, class-name queries and the meta class records behind them. The small
 * classes below form a chain from KVXBaseUnknown through TestShape to TestCircle, and TestPlain
 * hangs off the base with no record of its own. Objects are made with new and given up through
 * Release, while records are reached through ClassMetaObject or fct_RetrieveMetaObject and are
 * compared by address.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KVXBaseUnknown.h"
#include "KVXMetaClass.h"

namespace {

class TestShape : public KVXBaseUnknown {
  KVX_DECLARE_METACLASS()
 public:
  explicit TestShape(bool* ioDeleted = nullptr) : _deleted(ioDeleted) {}

 protected:
  // Protected, so a delete on a TestShape pointer does not compile out here and Release is the way
  // to end an object. The flag is written from the destructor, which lets a test see the moment of
  // deletion.
  ~TestShape() override {
    if (_deleted) *_deleted = true;
  }

 private:
  // Not owned and may be null; when given, the bool must outlive the object.
  bool* _deleted;
};

class TestCircle : public TestShape {
  KVX_DECLARE_METACLASS()
 public:
  using TestShape::TestShape;
};

// Derives without declaring a meta class: it answers as its base.
class TestPlain : public KVXBaseUnknown {};

KVX_IMPLEMENT_METACLASS(TestShape, KVXBaseUnknown)
KVX_IMPLEMENT_METACLASS(TestCircle, TestShape)

TEST(KVXBaseUnknown, CountStartsAtOneAndTheLastReleaseDeletes) {
  bool deleted = false;
  TestShape* shape = new TestCircle(&deleted);
  EXPECT_EQ(shape->GetRefCount(), 1u);
  EXPECT_EQ(shape->AddRef(), 2u);
  EXPECT_EQ(shape->Release(), 1u);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(shape->Release(), 0u);
  EXPECT_TRUE(deleted) << "deleted through the base, so the destructor must be virtual";
}

TEST(KVXBaseUnknown, IsAAndIsAKindOfFollowTheDynamicClass) {
  TestShape* circle = new TestCircle;
  TestShape* shape = new TestShape;
  KVXBaseUnknown* plain = new TestPlain;
  EXPECT_STREQ(circle->IsA(), "TestCircle");
  EXPECT_STREQ(shape->IsA(), "TestShape");
  EXPECT_STREQ(plain->IsA(), "KVXBaseUnknown");
  // A class counts as a kind of itself and of its bases, but a base is not a kind of its derived
  // class. Names match by exact case, and an empty or null name gives false.
  struct Case {
    const KVXBaseUnknown* object;
    const char* name;
    bool kind;
  } cases[] = {{circle, "TestCircle", true},     {circle, "TestShape", true}, {circle, "KVXBaseUnknown", true},
               {circle, "TestPlain", false},     {circle, "", false},         {circle, nullptr, false},
               {shape, "TestCircle", false},     {shape, "TestShape", true},  {plain, "KVXBaseUnknown", true},
               {plain, "TestShape", false},      {circle, "testcircle", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object->IsA() << " kind of " << (c.name ? c.name : "null"));
    EXPECT_EQ(c.object->IsAKindOf(c.name), c.kind);
  }
  circle->Release();
  shape->Release();
  plain->Release();
}

TEST(KVXMetaClass, RecordIsMadeOnceWithItsBaseAndFramework) {
  const KVXMetaClass* record = TestCircle::ClassMetaObject();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(TestCircle::ClassMetaObject(), record);
  EXPECT_EQ(record->GetBase(), TestShape::ClassMetaObject());
  EXPECT_EQ(TestShape::ClassMetaObject()->GetBase(), KVXBaseUnknown::ClassMetaObject());
  EXPECT_EQ(KVXBaseUnknown::ClassMetaObject()->GetBase(), nullptr);
  EXPECT_STREQ(record->GetFramework(), "PolyhedralOperators");
  // A later call with other arguments gets the first record as it stands.
  EXPECT_EQ(fct_RetrieveMetaObject("TestCircle", 1, nullptr, "Other", "Other", 8), record);
  // The call above passed a null base, so this shows that the stored base was not overwritten.
  EXPECT_EQ(record->GetBase(), TestShape::ClassMetaObject());
  EXPECT_EQ(fct_RetrieveMetaObject(nullptr, 1, nullptr, "KVXNull", "PolyhedralOperators", 64), nullptr);
}

TEST(KVXMetaClass, RecordKeepsItsOwnCopiesOfTheTexts) {
  const KVXMetaClass* record;
  {
    std::string name = "TestTemporaryName";
    std::string framework = "TemporaryFramework";
    record = fct_RetrieveMetaObject(name.c_str(), 1, nullptr, "KVXNull", framework.c_str(), 64);
    // Same length as before, so the characters are overwritten in place: a record that had kept
    // the c_str pointers would now read x and y.
    name.assign(name.size(), 'x');
    framework.assign(framework.size(), 'y');
  }
  EXPECT_STREQ(record->GetName(), "TestTemporaryName");
  EXPECT_STREQ(record->GetFramework(), "TemporaryFramework");
}

TEST(KVXMetaClassParallel, ConcurrentFirstCallsShareOneRecord) {
  constexpr int nbThreads = 8;
  // Sized before the threads start, so each thread writes its own slot and the vector never
  // reallocates under them.
  std::vector<const KVXMetaClass*> got(nbThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < nbThreads; ++i)
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      got[i] = fct_RetrieveMetaObject("TestRacedClass", 1, KVXBaseUnknown::ClassMetaObject(), "KVXNull",
                                      "PolyhedralOperators", 64);
    });
  // The threads spin until this store, which brings their first calls for the name close together.
  go = true;
  for (std::thread& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (const KVXMetaClass* m : got) EXPECT_EQ(m, got[0]);
  EXPECT_TRUE(got[0]->IsAKindOf("KVXBaseUnknown"));
}

}  // namespace
