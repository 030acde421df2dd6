#include "flows.h"

#include "FileUtils.h"
#include "Log.h"
#include "Resources.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"

// Writes the embedded package as FOLDER\main.msi, the name the installer remembers as the
// product's source; FOLDER (the argument after "extract") defaults to the current folder and is
// made when missing. Starts nothing.
void extractFlow(const std::wstring& givenFolder, const tstrings::WStringVector& ignored) {
    const std::wstring folder = FileUtils::toAbsolutePath(givenFolder);
    for (const auto& arg : ignored) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Ignored argument [" << arg << "]");
    }

    const Resource package(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle());
    // A program without its package fails before any folder is made.
    package.getPtr();
    FileUtils::createDirTree(folder);
    const std::wstring packagePath = FileUtils::PathBuilder() << folder << L"main.msi";
    package.saveToFile(packagePath);
    KX_LOG(TRACE, tstrings::TextBuilder() << "Extracted the package to [" << packagePath << "]");
    exitCode = 0;
}
