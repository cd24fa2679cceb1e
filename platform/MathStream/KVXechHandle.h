#pragma once
// Entry points of the platform's record/replay and monitoring hooks. This
// platform records and replays nothing: monitoring answers "enabled" for every
// class and event, no monitor is installed and the behaviour factory makes no
// behaviour. Objects that register with the hooks therefore keep their
// observers to their owners and carry no extension.
//
// The static fields are plain switches a host (or a test) may set to drive the
// hooks' other branches.
#include "KVXString.h"

class KVXechExt;
class KVXechMonitor;

class KVXechHandle {
 public:
  // Non-zero when the events of iEventMask of the class iClassName are
  // monitored: _MonitoringEnabled (1 unless changed).
  static int IsMonitoringEnabled(const char* iClassName, unsigned int iEventMask);
  // Asks the platform to manage the behaviour of iObject for iEvent; records
  // nothing (it only counts the call in _ManageBehaviorCalls) and returns 0.
  static long ManageBehavior(const char* iClassName, unsigned int iEvent, void* iObject, void* iArg1, void* iArg2);
  // The monitor to ask when no handler is installed: _QuellarMonitor (null
  // unless changed).
  static KVXechMonitor* _IsQuellarAble();
  // The behaviour the late-type factory makes for a class: _LateTypeFactory's
  // answer when one is installed, else null. The caller owns one reference.
  static KVXechExt* CreateLateTypeBehavior(const char* iClassName);

  static KVXechMonitor* _Handler;
  static int _Invalid;
  static int _MonitoringEnabled;
  static KVXechMonitor* _QuellarMonitor;
  static KVXechExt* (*_LateTypeFactory)(const char* iClassName);
  // Number of ManageBehavior calls so far.
  static int _ManageBehaviorCalls;
};

// The late-type behaviour of the class iClassName
// (KVXechHandle::CreateLateTypeBehavior); the caller owns one reference.
KVXechExt* KVXechBehavior_FromEggsLateType(const KVXString& iClassName);
