#include "flows.h"

#include <new>
#include <string>

#include "Guid.h"
#include "MsiUtils.h"
#include "Resources.h"
#include "UniqueHandle.h"
#include "WinErrorHandling.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"
#include "uninstallOptions.h"
#include "userMessages.h"

namespace {

// The installer opens its log only once the removal runs, and a log it cannot open fails the
// removal with no word of the reason: the file is opened here first, as the installer will
// append to it, so that the reason reaches the user before anything is removed.
void checkLogFileWritable(const std::wstring& path) {
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "Cannot open the log file " << path, ::CreateFileW);
    }
}

void traceIgnored(const UninstallOptions& options) {
    for (const auto& arg : options.ignored) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Ignored argument [" << arg << "]");
    }
}

} // namespace

// Asks the installer service to remove the product whose code is embedded beside the package,
// without the installer's own UI (its progress only for /passive and /qb) but with its elevation
// prompt, and without a restart; its status becomes the exit code. Public properties and
// msiexec's log option of the command line go to the removal.
void uninstallFlow(const tstrings::WStringVector& msiexecArgs) {
    const Guid productCode = explainFailure(damagedProgram(), [] {
        const auto bytes = Resource(L"product_code", RT_RCDATA, SysInfo::getCurrentModuleHandle()).bytes();
        return Guid(std::string(bytes.begin(), bytes.end()));
    });

    const UninstallOptions options = readUninstallOptions(msiexecArgs);
    traceIgnored(options);
    std::wstring logFile;
    if (!options.logFile.empty()) {
        logFile = FileUtils::toAbsolutePath(options.logFile);
        checkLogFileWritable(logFile);
    }

    // A per-machine product asks for elevation when removed from an ordinary prompt: the
    // installer's prompt is allowed at every level.
    const INSTALLUILEVEL level = static_cast<INSTALLUILEVEL>(options.uiLevel | INSTALLUILEVEL_UACONLY);
    msi::UILevelGuard uiLevel(level);
    msi::action<msi::uninstall> removal;
    removal.productCode(productCode).uiLevel(level);
    for (const auto& property : options.properties) {
        removal.property(property.first, property.second);
    }
    if (!logFile.empty()) {
        removal.logFile(logFile).logMode(options.logMode).logAttributes(options.logAttributes);
    }
    const msi::ActionStatus status = removal(std::nothrow);
    exitCode = static_cast<int>(status.getValue());
}
