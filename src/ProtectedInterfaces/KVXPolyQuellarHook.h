#pragma once
// The record/replay hook that operators with an observer run when they are
// built and destroyed (the point-to-mesh distance, the mesh distance, the hulls
// and the hole fillers; the point hull, which has no object, runs it at the
// start and the end of each computation). It asks
// the platform's hooks (KVXechHandle, KVXechSetup) whether the object is
// monitored or replayed; only then does the object carry an extension and own
// its observer. With the platform's defaults (monitoring on, playback off) the
// hook makes no extension and never deletes the observer, which stays its
// caller's.
#include "KVXString.h"
#include "KVXechExt.h"
#include "KVXechHandle.h"
#include "KVXechMonitor.h"
#include "KVXechSetup.h"

namespace KVXPolyQuellarHook {

// Names under which the hulls and the hole fillers register, each made once.
inline const KVXString& PointHullName() {
  static const KVXString name("KVXPolyConvexHullOper");
  return name;
}
inline const KVXString& VoxelHullName() {
  static const KVXString name("KVXPolyVoxelConvexHullOpe");
  return name;
}
inline const KVXString& BodyHullName() {
  static const KVXString name("KVXPolyConvexHullOpe");
  return name;
}
inline const KVXString& FillAllHolesName() {
  static const KVXString name("KVXPolyFillAllHolesOper");
  return name;
}
inline const KVXString& FillHoleName() {
  static const KVXString name("KVXPolyFillHoleOper");
  return name;
}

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
  oExtension = KVXechBehavior_FromEggsLateType(KVXString(iClassName));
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

inline void Construct(const KVXString& iClassName, void* iObject, KVXechExt*& oExtension) {
  Construct(iClassName.CastToCharPtr(), iObject, oExtension);
}
template <class Observer>
void Destruct(const KVXString& iClassName, Observer*& ioObserver, KVXechExt*& ioExtension) {
  Destruct(iClassName.CastToCharPtr(), ioObserver, ioExtension);
}

}  // namespace KVXPolyQuellarHook
