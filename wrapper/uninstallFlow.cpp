#include "flows.h"

#include "ErrorHandling.h"

void uninstallFlow() {
    KX_THROW("Removal is not available in this build");
}
