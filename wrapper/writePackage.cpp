#include "flows.h"

#include <chrono>

#include "FileUtils.h"
#include "ProgressWindow.h"
#include "VersionInfo.h"
#include "WinSysInfo.h"

namespace {

// A write that ends sooner never shows the window.
const std::chrono::milliseconds progressDelay(300);

ProgressWindow::Texts progressTexts(PackageUse use) {
    std::wstring title = SysInfo::getProductName(SysInfo::getCurrentModuleHandle());
    if (title.empty()) {
        title = FileUtils::fileName(SysInfo::getProcessModulePath());
    }
    return {title, use == PackageUse::INSTALL ? L"Preparing to install\u2026" : L"Extracting the package\u2026",
            L"Cancelling\u2026"};
}

} // namespace

bool writePackage(const Resource& package, const std::wstring& path, PackageUse use) {
    // The temporary package lives only as long as msiexec needs it; an extracted one is meant to last.
    const FileUtils::Durability durability =
        use == PackageUse::EXTRACT ? FileUtils::Durability::flushed : FileUtils::Durability::cached;
    const auto save = [&](ProgressWindow::Progress& progress) {
        return package.saveToFile(
            path,
            [&progress](std::uint64_t written) {
                progress.advance(written);
                return !progress.cancelled();
            },
            durability);
    };
    // Silent runs show nothing; /passive and /qb- still show progress, only no box that waits.
    if (SysInfo::getUiRequest() == SysInfo::UiRequest::SILENT) {
        ProgressWindow::Progress unseen(package.size());
        return save(unseen);
    }
    return ProgressWindow::run(progressTexts(use), progressDelay, package.size(), save);
}
