// vorlan-pack on Linux: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico] [OPTION...]
#include <iostream>

#include "SystemPackPlatform.h"

int main(int argc, char** argv) {
    pack::SystemPackPlatform platform;
    return pack::runPackTool(std::vector<std::string>(argv + 1, argv + argc), platform, std::cout, std::cerr);
}
