// vorlan-pack on Windows: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico]
#include <iostream>

#include "SystemPackPlatform.h"
#include "tstrings.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(tstrings::toUtf8(argv[i]));
    }
    pack::SystemPackPlatform platform;
    return pack::runPackTool(args, platform, std::cout, std::cerr);
}
