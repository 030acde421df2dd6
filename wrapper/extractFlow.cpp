#include "flows.h"

#include "CleanupScope.h"
#include "FileUtils.h"
#include "Log.h"
#include "Resources.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"

// Writes the embedded package as FOLDER\main.msi, the name the installer remembers as the
// product's source; FOLDER (the argument after "extract") defaults to the current folder and is
// made when missing. Starts nothing. A user who cancels the write gets 1602 and nothing of it.
void extractFlow() {
    const tstrings::WStringVector args = SysInfo::getMsiexecArgs();
    const std::wstring folder = FileUtils::toAbsolutePath(args.size() > 1 ? args[1] : L"");
    for (tstrings::WStringVector::size_type i = 2; i < args.size(); ++i) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Ignored argument [" << args[i] << "]");
    }

    const Resource package(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle());
    // A program without its package fails before any folder is made.
    package.getPtr();
    tstrings::WStringVector made;
    FileUtils::createDirTree(folder, &made);
    const std::wstring packagePath = FileUtils::PathBuilder() << folder << L"main.msi";
    if (!writePackage(package, packagePath, PackageUse::EXTRACT)) {
        // Cancelled: the folders made for the package go too, deepest first.
        FileUtils::CleanupScope madeFolders;
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            madeFolders.addEmptyDirectory(*it);
        }
        exitCode = ERROR_INSTALL_USEREXIT;
        return;
    }
    KX_LOG(TRACE, tstrings::TextBuilder() << "Extracted the package to [" << packagePath << "]");
    exitCode = 0;
}
