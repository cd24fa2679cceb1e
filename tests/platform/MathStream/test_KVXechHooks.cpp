/*
 * Pins the neutral answers of the monitoring hooks, so that code calling them carries on without
 * any monitor attached.
 */
#include <gtest/gtest.h>

#include "KVXechExt.h"
#include "KVXechHandle.h"
#include "KVXechMonitor.h"
#include "KVXechSetup.h"

namespace {

// The stand-in records nothing: monitoring is on, no monitor, no behaviour,
// no playback.
TEST(KVXechHooks, InertDefaults) {
  EXPECT_NE(KVXechHandle::IsMonitoringEnabled("AnyClass", 0x1000000u), 0);
  EXPECT_EQ(KVXechHandle::ManageBehavior("AnyClass", 0x80000000u, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(KVXechHandle::_Handler, nullptr);
  EXPECT_EQ(KVXechHandle::_IsQuellarAble(), nullptr);
  EXPECT_EQ(KVXechHandle::CreateLateTypeBehavior("AnyClass"), nullptr);
  KVXechSetup::_Initialize(nullptr);
  // Checked only after _Initialize, which accepts null here; the test does not say what the flag
  // was before.
  EXPECT_TRUE(KVXechSetup::_IsInitialized);
  EXPECT_FALSE(KVXechSetup::_IsPlayBackActivated);
  EXPECT_EQ(KVXechSetup::GetCurrentApplicativeStack(), nullptr);
}

}  // namespace
