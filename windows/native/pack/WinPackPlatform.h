#pragma once

#include "PackTool.h"

namespace pack {

// Files through the Windows file API, the package's properties through the installer database.
class WinPackPlatform : public PackPlatform {
public:
    std::unique_ptr<ByteSource> openInput(const std::string& path) override;
    Bytes readFile(const std::string& path) override;
    PackageProperties readPackageProperties(const std::string& path) override;
    bool isSameFile(const std::string& a, const std::string& b) override;
    std::unique_ptr<StagedOutput> createOutput(const std::string& path) override;
    std::string fileName(const std::string& path) override;
};

} // namespace pack
