#include "flows.h"

#include "CleanupScope.h"
#include "FileUtils.h"
#include "Log.h"
#include "Resources.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"
#include "userMessages.h"

// Writes the embedded package as FOLDER\main.msi, the name the installer remembers as the
// product's source; FOLDER (the argument after "extract") defaults to the current folder and is
// made when missing. Starts nothing. A user who cancels the write gets 1602 and nothing of it.
void extractFlow(const std::wstring& givenFolder, const tstrings::WStringVector& ignored) {
    const std::wstring folder = FileUtils::toAbsolutePath(givenFolder);
    for (const auto& arg : ignored) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Ignored argument [" << arg << "]");
    }

    const Resource package(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle());
    // A program without its package fails before any folder is made.
    explainFailure(damagedProgram(), [&] { package.getPtr(); });
    const std::wstring packagePath = FileUtils::PathBuilder() << folder << L"main.msi";
    // The folders made for the package go again when the extraction fails or is cancelled.
    FileUtils::CleanupScope madeFolders;
    const bool written = explainFailure(unwritableExtractFolder(folder), [&] {
        FileUtils::createDirTree(folder, madeFolders);
        return writePackage(package, packagePath, PackageUse::EXTRACT);
    });
    if (!written) {
        exitCode = ERROR_INSTALL_USEREXIT;
        return;
    }
    madeFolders.cancel();
    KX_LOG(TRACE, tstrings::TextBuilder() << "Extracted the package to [" << packagePath << "]");
    exitCode = 0;
}
