/*
 * Holds the hooks' switches with their defaults and answers straight from them. The switches are
 * static, so changing one affects all callers in the process.
 */
#include "KVXechHandle.h"

KVXechMonitor* KVXechHandle::_Handler = nullptr;
int KVXechHandle::_Invalid = 0;
int KVXechHandle::_MonitoringEnabled = 1;
KVXechMonitor* KVXechHandle::_QuellarMonitor = nullptr;
KVXechExt* (*KVXechHandle::_LateTypeFactory)(const char*) = nullptr;
int KVXechHandle::_ManageBehaviorCalls = 0;

int KVXechHandle::IsMonitoringEnabled(const char*, unsigned int) { return _MonitoringEnabled; }

long KVXechHandle::ManageBehavior(const char*, unsigned int, void*, void*, void*) {
  ++_ManageBehaviorCalls;
  return 0;
}

KVXechMonitor* KVXechHandle::_IsQuellarAble() { return _QuellarMonitor; }

KVXechExt* KVXechHandle::CreateLateTypeBehavior(const char* iClassName) {
  return _LateTypeFactory ? _LateTypeFactory(iClassName) : nullptr;
}

// Goes through the same factory as CreateLateTypeBehavior, so the result is null while no factory
// is installed.
KVXechExt* KVXechBehavior_FromEggsLateType(const KVXString& iClassName) {
  return KVXechHandle::CreateLateTypeBehavior(iClassName.CastToCharPtr());
}
