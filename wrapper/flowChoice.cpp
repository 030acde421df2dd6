#include "flowChoice.h"

#include <algorithm>

#include "SysInfo.h"

FlowChoice chooseFlow(const tstrings::WStringVector& msiexecArgs) {
    FlowChoice choice;
    if (!msiexecArgs.empty() && msiexecArgs[0] == L"extract") {
        choice.flow = FlowChoice::EXTRACT;
        // msiexec's UI and log options may stand before the folder too (extract /qn C:\pkg): an
        // option is never the folder, or /qn would name a folder at the root of the drive.
        bool folderTaken = false;
        for (tstrings::WStringVector::size_type i = 1; i < msiexecArgs.size();) {
            const auto option = SysInfo::msiexecOptionLength(msiexecArgs, i);
            if (option == 0 && !folderTaken) {
                choice.folder = msiexecArgs[i++];
                folderTaken = true;
                continue;
            }
            const auto end = i + (option == 0 ? 1 : option);
            choice.ignored.insert(choice.ignored.end(), msiexecArgs.begin() + i, msiexecArgs.begin() + end);
            i = end;
        }
    } else if (std::find(msiexecArgs.begin(), msiexecArgs.end(), std::wstring(L"uninstall")) != msiexecArgs.end()) {
        choice.flow = FlowChoice::UNINSTALL;
    }
    return choice;
}
