#include "flows.h"

#include "FileUtils.h"
#include "Log.h"
#include "Resources.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"
#include "WinTempFiles.h"
#include "userMessages.h"

// Writes the embedded package as FOLDER\main.msi, the name the installer remembers as the
// product's source; FOLDER (the argument after "extract") defaults to the current folder and is
// made when missing. Starts nothing.
void extractFlow() {
    const tstrings::WStringVector args = SysInfo::getMsiexecArgs();
    const std::wstring folder = FileUtils::toAbsolutePath(args.size() > 1 ? args[1] : L"");
    for (tstrings::WStringVector::size_type i = 2; i < args.size(); ++i) {
        KX_LOG(TRACE, tstrings::TextBuilder() << "Ignored argument [" << args[i] << "]");
    }

    const Resource package(L"msi", RT_RCDATA, SysInfo::getCurrentModuleHandle());
    // A program without its package fails before any folder is made.
    explainFailure(damagedProgram(), [&] { package.getPtr(); });
    const std::wstring packagePath = FileUtils::PathBuilder() << folder << L"main.msi";
    explainFailure(unwritableExtractFolder(folder), [&] {
        FileUtils::createDirTree(folder);
        package.saveToFile(packagePath);
    });
    KX_LOG(TRACE, tstrings::TextBuilder() << "Extracted the package to [" << packagePath << "]");
    exitCode = 0;
}
