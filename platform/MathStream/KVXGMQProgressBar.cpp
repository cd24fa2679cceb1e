/*
 * Default behaviour of a progress bar: the percentage is stored unclamped and the operation goes
 * on.
 */
#include "KVXGMQProgressBar.h"

bool KVXGMQProgressBar::SetPercent(double iPercent) {
  _percent = iPercent;
  return true;
}
