// The packing tool with the options that make the tests' deliberately broken setup programs (no
// package, no product code, a product code the program cannot parse). Built only for the tests:
// the tool packagers get does not take them.
#include <iostream>

#include "SystemPackPlatform.h"

int main(int argc, char** argv) {
    pack::SystemPackPlatform platform;
    return pack::runPackTool(std::vector<std::string>(argv + 1, argv + argc), platform, std::cout, std::cerr,
                             pack::OptionSet::testFixtures);
}
