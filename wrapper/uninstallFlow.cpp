#include "flows.h"

#include <new>
#include <string>

#include "Guid.h"
#include "MsiUtils.h"
#include "Resources.h"
#include "WinSysInfo.h"

// Asks the installer service to remove the product whose code is embedded beside the package,
// without the installer's own UI and without a restart; its status becomes the exit code.
void uninstallFlow() {
    const auto bytes = Resource(L"product_code", RT_RCDATA, SysInfo::getCurrentModuleHandle()).bytes();
    const std::string text(bytes.begin(), bytes.end());
    const Guid productCode(text);

    msi::UILevelGuard uiLevel;
    msi::action<msi::uninstall> removal;
    removal.productCode(productCode);
    const msi::ActionStatus status = removal(std::nothrow);
    exitCode = static_cast<int>(status.getValue());
}
