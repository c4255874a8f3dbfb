#pragma once
// The numbers the window shows for failures. Its messages name a failure by
// number ("切割过程的未知错误:61…") and its handlers pick their own message
// for some numbers, so each kind keeps the number users know it by. Nothing
// else shows or tests them.

#include "platform/failure.h"

namespace trelvo {

int ErrorNumber(FailureKind kind);
inline int ErrorNumber(const Failure& failure) { return ErrorNumber(failure.Kind()); }

}  // namespace trelvo
