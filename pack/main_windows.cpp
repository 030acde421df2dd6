// vorlan-pack on Windows: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico] [OPTION...]
#include <iostream>

#include "SystemPackPlatform.h"
#include "tstrings.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // Windows programs' own way to ask for help; "?" cannot be in a file name there.
        args.push_back(std::wstring(argv[i]) == L"/?" ? std::string("--help") : tstrings::toUtf8(argv[i]));
    }
    pack::SystemPackPlatform platform;
    return pack::runPackTool(args, platform, std::cout, std::cerr);
}
