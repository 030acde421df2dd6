#pragma once

#include "PackTool.h"

namespace pack {

// The platform the tool was built for: on Linux POSIX files and libmsi, on Windows the file API
// and the installer database. Each build has its own implementation.
class SystemPackPlatform : public PackPlatform {
public:
    std::unique_ptr<ByteSource> openInput(const std::string& path) override;
    PackageProperties readPackageProperties(const std::string& path) override;
    bool isSameFile(const std::string& a, const std::string& b) override;
    PathKind pathKind(const std::string& path) override;
    std::unique_ptr<StagedOutput> createOutput(const std::string& path) override;
    std::string fileName(const std::string& path) override;
};

} // namespace pack
