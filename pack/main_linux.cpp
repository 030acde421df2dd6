// vorlan-pack on Linux: vorlan-pack PACKAGE.msi -o OUTPUT.exe [--icon FILE.ico]
#include <iostream>

#include "LinuxPackPlatform.h"

int main(int argc, char** argv) {
    pack::LinuxPackPlatform platform;
    return pack::runPackTool(std::vector<std::string>(argv + 1, argv + argc), platform, std::cerr);
}
