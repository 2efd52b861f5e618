/*
 * Reports a CPU load of 0 without measuring anything.
 */
#include "keystone/baselib/WCPUUsage.h"

namespace WBASELIB {

int CCPUUsage::GetCPUUsage() {
    return 0;
}

}  // namespace WBASELIB
