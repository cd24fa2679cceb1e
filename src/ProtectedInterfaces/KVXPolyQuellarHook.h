#pragma once
// The record/replay hook that operators with an observer run when they are
// built and destroyed (the point-to-mesh distance, the mesh distance). It asks
// the platform's hooks (KVXechHandle, KVXechSetup) whether the object is
// monitored or replayed; only then does the object carry an extension and own
// its observer. With the platform's defaults (monitoring on, playback off) the
// hook makes no extension and never deletes the observer, which stays its
// caller's.
#include "KVXechExt.h"
#include "KVXechHandle.h"
#include "KVXechMonitor.h"
#include "KVXechSetup.h"

namespace KVXPolyQuellarHook {

inline constexpr unsigned int kConstructionMonitoring = 0x1000000u;
inline constexpr unsigned int kDestructionMonitoring = 0x2000000u;
inline constexpr unsigned int kMonitorEvent = 0x8000000u;
inline constexpr unsigned int kBehaviorEvent = 0x80000000u;

// False when an installed monitor declines the object's events.
inline bool MonitorAllows() {
  KVXechMonitor* monitor = KVXechHandle::_Handler;
  if (!monitor && KVXechHandle::_Invalid == 0) monitor = KVXechHandle::_IsQuellarAble();
  return !monitor || monitor->CheckEvent(kMonitorEvent) != 0;
}

// True when the operators' domain is being replayed.
inline bool PlaybackOn() {
  if (!KVXechSetup::_IsInitialized) KVXechSetup::_Initialize(nullptr);
  if (!KVXechSetup::_IsPlayBackActivated || !(KVXechSetup::_Domains & 2u)) return false;
  if (KVXechSetup::GetCurrentApplicativeStack()) {
    if (!KVXechSetup::_IsInitialized) KVXechSetup::_Initialize(nullptr);
    if (!KVXechSetup::_IsPlayBackActivated || !(KVXechSetup::_Domains & 16u)) return false;
  }
  return true;
}

// Construction half: oExtension receives the behaviour made for the object, or null.
inline void Construct(const char* iClassName, void* iObject, KVXechExt*& oExtension) {
  oExtension = nullptr;
  if (KVXechHandle::IsMonitoringEnabled(iClassName, kConstructionMonitoring) == 0)
    KVXechHandle::ManageBehavior(iClassName, kBehaviorEvent, iObject, nullptr, nullptr);
  if (!MonitorAllows()) return;
  if (!PlaybackOn()) return;
  oExtension = KVXechHandle::CreateLateTypeBehavior(iClassName);
  if (oExtension) oExtension->ApplyBehavior(iObject, kBehaviorEvent);
}

// Destruction half: deletes the observer only when monitoring is off for the
// class or playback is on; always clears both fields.
template <class Observer>
void Destruct(const char* iClassName, Observer*& ioObserver, KVXechExt*& ioExtension) {
  if (KVXechHandle::IsMonitoringEnabled(iClassName, kDestructionMonitoring) == 0) {
    delete ioObserver;
    ioObserver = nullptr;
  }
  if (MonitorAllows() && PlaybackOn()) {
    delete ioObserver;
    ioObserver = nullptr;
    if (ioExtension) ioExtension->Release();
  }
  ioObserver = nullptr;
  ioExtension = nullptr;
}

}  // namespace KVXPolyQuellarHook
