#include "flowChoice.h"

#include <algorithm>

FlowChoice chooseFlow(const tstrings::WStringVector& msiexecArgs) {
    FlowChoice choice;
    if (!msiexecArgs.empty() && msiexecArgs[0] == L"extract") {
        choice.flow = FlowChoice::EXTRACT;
        if (msiexecArgs.size() > 1) {
            choice.folder = msiexecArgs[1];
            choice.ignored.assign(msiexecArgs.begin() + 2, msiexecArgs.end());
        }
    } else if (std::find(msiexecArgs.begin(), msiexecArgs.end(), std::wstring(L"uninstall")) != msiexecArgs.end()) {
        choice.flow = FlowChoice::UNINSTALL;
    }
    return choice;
}
