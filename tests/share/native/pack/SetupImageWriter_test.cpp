/*
 * Tests writeSetupImage, which joins a prebuilt stub program, a package read from a ByteSource and
 * the SetupContents (product code, version texts, icon, execution level) into one Windows image
 * written to a ByteSink. Most tests build the image in memory through wrap, save it to a temporary
 * folder, and read it back through the system's loader, version API and checksum routine, or parse
 * it again with PeImage and readResources. Others check where the new last section and the package
 * lie, the order of resource entries, that equal inputs give equal bytes, that refusals leave the
 * sink empty, that a package changing size while read fails, and that a 256 MiB package passes in
 * bounded memory.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <imagehlp.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "PackTestImages.h"
#include "PeImage.h"
#include "ResourceTree.h"
#include "SetupImageWriter.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

using namespace pack;
using testing_support::TempDir;
using testing_support::baseMessageOf;

namespace {

const std::string productCode = "{7A2D0370-1652-441C-B472-AC12E324B234}";

// Keeps every byte in the order it comes; writeAt patches bytes already written, so offset plus
// count must lie within data, since std::copy does not grow the vector. It does not override
// copiesFrom, so the package reaches it through write and writeZeros.
class MemorySink : public ByteSink {
public:
    void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
    void writeZeros(std::uint64_t count) override { data.resize(data.size() + count, 0); }
    void writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
        std::copy(bytes, bytes + count, data.begin() + offset);
    }
    Bytes data;
};

// Reads the stub from the build tree on each call, so a test that changes its bytes works on its
// own copy.
Bytes stub() {
    const std::string bytes = testing_support::readFile(testing_support::findInBuildTree(L"pack\\stub", L"setup-stub.exe"));
    return Bytes(bytes.begin(), bytes.end());
}

// A package with a run of zeros a whole copy buffer long, which a sink may leave as a hole.
Bytes package() {
    // 3 MiB of pattern with the middle MiB, from 1 MiB up to 2 MiB, set to zeros.
    Bytes b = pack_test::patternBytes(3 << 20, 7);
    std::fill(b.begin() + (1 << 20), b.begin() + (2 << 20), 0);
    return b;
}

// The texts and icon here are what the tests read back: productVersion "1.2.3" must come out as
// 0x00010002 and 0x00030000, the icon's two images as 16 and 32 pixels wide.
SetupContents contents() {
    SetupContents c;
    c.productCode = productCode;
    c.version.productName = "Vorlan Sample";
    c.version.productVersion = "1.2.3";
    c.version.manufacturer = "Vorlan Tests";
    c.version.originalFilename = "sample-setup.exe";
    c.icon = pack_test::iconFile({pack_test::bitmapImage(16, 1), pack_test::bitmapImage(32, 2)}, {16, 32});
    return c;
}

// The whole package is read from memory and the finished image is returned as one buffer.
Bytes wrap(const Bytes& program, const Bytes& packageBytes, const SetupContents& c) {
    pack_test::MemorySource source(packageBytes);
    MemorySink sink;
    writeSetupImage(program, &source, c, sink);
    return sink.data;
}

// Every call writes the same name in the given folder, so each test saves one image per TempDir.
std::wstring save(const TempDir& dir, const Bytes& image) {
    const std::wstring path = dir / L"setup.exe";
    testing_support::writeFile(path, std::string(image.begin(), image.end()));
    return path;
}

// The first resource with the numbered type and the given name, or nullptr; a type given by name
// is never matched.
const Resource* find(const std::vector<Resource>& all, std::uint16_t type, const ResourceId& name) {
    for (const Resource& r : all) {
        if (r.type == ResourceId::fromNumber(type) && r.name == name) {
            return &r;
        }
    }
    return nullptr;
}

// Loaded as data and image resource, the image's code never runs, while its resources are found as
// the loader finds them; module is null if loading fails, which the tests check before reading.
struct LoadedData {
    explicit LoadedData(const std::wstring& path)
        : module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}

    // The resource's raw bytes, their length taken from SizeofResource, or the "(not found)"
    // marker when FindResourceW finds no entry.
    std::string bytes(const wchar_t* name, const wchar_t* type) const {
        HRSRC found = ::FindResourceW(module.get(), name, type);
        if (!found) {
            return "(not found)";
        }
        const void* data = ::LockResource(::LoadResource(module.get(), found));
        return std::string(static_cast<const char*>(data), ::SizeofResource(module.get(), found));
    }

    UniqueModule module;
};

// Looks only in the string table under the key 040904B0, so texts kept under any other key read as
// "(none)", as does a call that succeeds with no value.
std::wstring versionString(const std::vector<char>& info, const std::wstring& key) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + key;
    if (!::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
        return L"(none)";
    }
    return value;
}

} // namespace

TEST(SetupImageWriterTest, WindowsLoaderFindsEveryResource) {
    TempDir dir;
    const Bytes packageBytes = package();
    const SetupContents c = contents();
    const std::wstring path = save(dir, wrap(stub(), packageBytes, c));

    LoadedData loaded(path);
    ASSERT_TRUE(loaded.module);
    // FindResourceW compares names without regard to case, so "msi" finds the package entry that
    // other tests look up as "MSI".
    EXPECT_EQ(std::string(packageBytes.begin(), packageBytes.end()), loaded.bytes(L"msi", RT_RCDATA));
    EXPECT_EQ(productCode, loaded.bytes(L"product_code", RT_RCDATA));
    // contents() leaves executionLevel as it is, and with that the manifest must come out byte for
    // byte as the stub's own.
    const std::vector<Resource> stubResources = readResources(PeImage(stub()));
    const Resource* manifest = find(stubResources, RT_MANIFEST_TYPE, ResourceId::fromNumber(1));
    ASSERT_NE(nullptr, manifest);
    EXPECT_EQ(std::string(manifest->data.begin(), manifest->data.end()), loaded.bytes(MAKEINTRESOURCEW(1), RT_MANIFEST));

    // The group lists both images under the numbers of their RT_ICON resources.
    const std::string group = loaded.bytes(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    // An icon group is a 6-byte header, whose byte 4 is the image count, followed by one 14-byte
    // entry per image, with width at byte 0 and the RT_ICON number at byte 12; the second entry
    // starts at 20, so its number is at 32.
    ASSERT_EQ(6u + 2 * 14, group.size());
    EXPECT_EQ(2, group[4]);
    for (int i = 0; i < 2; ++i) {
        const Bytes image = pack_test::bitmapImage(i == 0 ? 16 : 32, static_cast<std::uint8_t>(i + 1));
        EXPECT_EQ(i + 1, static_cast<unsigned char>(group[6 + 14 * i + 12]));
        EXPECT_EQ(i == 0 ? 16 : 32, static_cast<unsigned char>(group[6 + 14 * i]));
        EXPECT_EQ(std::string(image.begin(), image.end()), loaded.bytes(MAKEINTRESOURCEW(i + 1), RT_ICON));
    }
    // Windows picks an image from the group as it does for a program's icon.
    const std::string groupBytes = group;
    // Asked for 32 by 32 pixels, the system must choose resource 2, the 32-pixel image.
    EXPECT_EQ(2, ::LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<char*>(groupBytes.data())), TRUE, 32, 32, 0));
}

// The manifest is the prebuilt program's own with the level asked for, as the loader finds it.
TEST(SetupImageWriterTest, ManifestAsksForTheLevelGiven) {
    TempDir dir;
    SetupContents c = contents();
    // The writer must put this text where the stub's manifest asks for its own level.
    c.executionLevel = "requireAdministrator";
    const std::wstring path = save(dir, wrap(stub(), package(), c));
    const std::vector<Resource> stubResources = readResources(PeImage(stub()));
    const Resource* own = find(stubResources, RT_MANIFEST_TYPE, ResourceId::fromNumber(1));
    ASSERT_NE(nullptr, own);
    std::string expected(own->data.begin(), own->data.end());
    const std::string invoker = "level=\"asInvoker\"";
    // Checked first, since replace at npos would throw instead of failing the test.
    ASSERT_NE(std::string::npos, expected.find(invoker));
    // Only the first level="asInvoker" is replaced, so the expected text differs from the stub's
    // manifest in that one attribute.
    expected.replace(expected.find(invoker), invoker.size(), "level=\"requireAdministrator\"");
    EXPECT_EQ(expected, LoadedData(path).bytes(MAKEINTRESOURCEW(1), RT_MANIFEST));
}

TEST(SetupImageWriterTest, VersionResourceReadsBackThroughTheVersionApi) {
    TempDir dir;
    const std::wstring path = save(dir, wrap(stub(), package(), contents()));

    DWORD handle = 0;
    // Size first, then the data, as the version API needs; a size of zero means the file has no
    // readable version resource.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(0u, size);
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    // No description is given, so FileDescription is the product name with " Setup" after it.
    EXPECT_EQ(L"Vorlan Sample Setup", versionString(info, L"FileDescription"));
    EXPECT_EQ(L"Vorlan Sample", versionString(info, L"ProductName"));
    EXPECT_EQ(L"1.2.3", versionString(info, L"FileVersion"));
    EXPECT_EQ(L"1.2.3", versionString(info, L"ProductVersion"));
    EXPECT_EQ(L"Vorlan Tests", versionString(info, L"CompanyName"));
    EXPECT_EQ(L"sample-setup.exe", versionString(info, L"OriginalFilename"));
    // The prebuilt program's own version text is gone.
    EXPECT_EQ(L"(none)", versionString(info, L"InternalName"));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // "1.2.3" packs as major << 16 | minor in the high word and build << 16 in the low one.
    EXPECT_EQ(0x00010002u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00030000u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010002u, fixed->dwProductVersionMS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
}

TEST(SetupImageWriterTest, PackageLiesOnAPageOfItsOwnInANewLastSection) {
    const Bytes original = stub();
    const PeImage before(original);
    const PeImage image(wrap(original, package(), contents()));

    // Exactly one section is added, and it is the last.
    ASSERT_EQ(before.sections().size() + 1, image.sections().size());
    const PeSection& last = image.sections().back();
    EXPECT_EQ(".rsrc", last.name);
    // The section starts on a page both in memory and in the file.
    EXPECT_EQ(0u, last.virtualAddress % 0x1000);
    EXPECT_EQ(0u, last.rawOffset % 0x1000);
    // The section ends where the file ends, so no bytes follow it.
    EXPECT_EQ(static_cast<std::uint32_t>(image.bytes().size()), last.rawOffset + last.rawSize);
    // SizeOfImage is the section's address plus its virtual size rounded up to a page: a virtual
    // size of 0x3001 rounds to 0x4000.
    EXPECT_EQ(last.virtualAddress + (last.virtualSize + 0xFFFu) / 0x1000 * 0x1000, image.sizeOfImage());
    // The resource directory points at the start of the new section.
    EXPECT_EQ(last.virtualAddress, image.directory(RESOURCE_DIRECTORY).rva);
    // Only one section bears the name, so there is one resource section to read.
    EXPECT_EQ(1, std::count_if(image.sections().begin(), image.sections().end(),
                               [](const PeSection& s) { return s.name == ".rsrc"; }));

    const std::vector<Resource> resources = readResources(image);
    const Resource* msi = find(resources, RT_RCDATA_TYPE, ResourceId::fromName("MSI"));
    ASSERT_NE(nullptr, msi);
    EXPECT_EQ(package(), msi->data);
    const PeDirectory root = image.directory(RESOURCE_DIRECTORY);
    const std::size_t rootOffset = image.offsetOf(root.rva, root.size);
    // Find the MSI's data entry by its size and check where it points.
    bool seen = false;
    // Steps through the first page of the resource tree in 4-byte steps, looking for a 16-byte
    // data entry whose size field at +4 equals the package's 3 MiB; its first field is the data's
    // address, which must fall on a page both in memory and in the file.
    for (std::size_t at = rootOffset; at + 16 <= rootOffset + 0x1000; at += 4) {
        if (get32(image.bytes(), at + 4) == msi->data.size()) {
            const std::uint32_t rva = get32(image.bytes(), at);
            EXPECT_EQ(0u, rva % 0x1000);
            EXPECT_EQ(0u, image.offsetOf(rva, 1) % 0x1000);
            seen = true;
            break;
        }
    }
    EXPECT_TRUE(seen);
}

TEST(SetupImageWriterTest, EntriesAreInTheOrderTheLoaderSearches) {
    const std::vector<Resource> resources = readResources(PeImage(wrap(stub(), package(), contents())));
    ASSERT_FALSE(resources.empty());
    for (std::size_t i = 1; i < resources.size(); ++i) {
        const Resource& a = resources[i - 1];
        const Resource& b = resources[i];
        // Each neighbouring pair must rise by type, then by name, with no two equal.
        EXPECT_TRUE(a.type < b.type || (a.type == b.type && a.name < b.name)) << "entry " << i;
    }
    // Names first, upper-cased: MSI before PRODUCT_CODE, both before the numbered types.
    EXPECT_TRUE(resources[0].type == ResourceId::fromNumber(RT_ICON_TYPE));
    EXPECT_TRUE(ResourceId::fromName("msi") < ResourceId::fromName("product_code"));
    // A named id sorts before every numbered one.
    EXPECT_TRUE(ResourceId::fromName("product_code") < ResourceId::fromNumber(1));
}

TEST(SetupImageWriterTest, ChecksumAgreesWithTheSystemsOwn) {
    TempDir dir;
    const std::wstring path = save(dir, wrap(stub(), package(), contents()));
    DWORD header = 0;
    DWORD computed = 0;
    // The system sums the saved file anew; the value in the header must equal that sum, so it was
    // stored over the image's final bytes, package included.
    ASSERT_EQ(static_cast<DWORD>(CHECKSUM_SUCCESS), ::MapFileAndCheckSumW(path.c_str(), &header, &computed));
    EXPECT_NE(0u, computed);
    EXPECT_EQ(computed, header);
}

TEST(SetupImageWriterTest, SameInputsGiveSameBytes) {
    // Built twice from the same inputs, the two images must match byte for byte.
    EXPECT_EQ(wrap(stub(), package(), contents()), wrap(stub(), package(), contents()));
}

TEST(SetupImageWriterTest, WithoutPackageOrProductCodeThoseResourcesAreAbsent) {
    SetupContents c = contents();
    c.withProductCode = false;
    MemorySink sink;
    // A null source and withProductCode false leave out both RCDATA entries, while the version
    // resource is still written.
    writeSetupImage(stub(), nullptr, c, sink);
    const std::vector<Resource> resources = readResources(PeImage(sink.data));
    EXPECT_EQ(nullptr, find(resources, RT_RCDATA_TYPE, ResourceId::fromName("msi")));
    EXPECT_EQ(nullptr, find(resources, RT_RCDATA_TYPE, ResourceId::fromName("product_code")));
    EXPECT_NE(nullptr, find(resources, RT_VERSION_TYPE, ResourceId::fromNumber(1)));
}

TEST(SetupImageWriterTest, RefusalsWriteNothing) {
    Bytes signedStub = stub();
    const PeImage parsed(signedStub);
    // A non-zero offset and size in the security directory make the stub look signed.
    put32(signedStub, parsed.directoryOffset(SECURITY_DIRECTORY), 0x2000);
    put32(signedStub, parsed.directoryOffset(SECURITY_DIRECTORY) + 4, 0x100);
    Bytes crowdedStub = stub();
    // A byte in the slot just past the last section header leaves no free room for another.
    crowdedStub[parsed.sectionHeaderOffset(parsed.sections().size()) + 3] = 1;
    // 4096 bytes of 'x' have no MZ header.
    const Bytes notAProgram(4096, 'x');

    const struct {
        const char* name;
        Bytes program;
        std::uint64_t announced;
        std::uint64_t delivered;
        std::string message;
    } cases[] = {
        {"over the limit", stub(), maxPackageSize + 1, 0,
         "the package is 2147483648 bytes; a setup program can carry at most 2147483647 bytes"},
        {"signed program", signedStub, 10, 10, "the prebuilt setup program is signed"},
        {"no room for a section", crowdedStub, 10, 10, "the prebuilt setup program has no room for another section header"},
        {"not a program", notAProgram, 10, 10, "not a Windows program (no MZ header)"},
    };
    for (const auto& c : cases) {
        pack_test::LyingSource source(c.announced, c.delivered);
        MemorySink sink;
        const std::string message = baseMessageOf([&] { writeSetupImage(c.program, &source, contents(), sink); });
        // The message must start with the expected text; more may follow it.
        EXPECT_EQ(0u, message.find(c.message)) << c.name << ": " << message;
        // Each refusal comes before the first byte reaches the sink.
        EXPECT_TRUE(sink.data.empty()) << c.name;
    }
}

TEST(SetupImageWriterTest, PackageChangingWhileReadFails) {
    for (const auto& sizes : {std::make_pair(5000, 4000), std::make_pair(5000, 6000)}) {
        // The source announces the first size and delivers the second: 4000 of 5000 bytes is
        // shorter, 6000 is more.
        pack_test::LyingSource source(sizes.first, sizes.second);
        MemorySink sink;
        const std::string message = baseMessageOf([&] { writeSetupImage(stub(), &source, contents(), sink); });
        EXPECT_EQ(sizes.second < sizes.first ? "the package became shorter while it was read" : "the package grew while it was read",
                  message);
    }
}

// A large package passes through in pieces: the process's private memory does not grow with it.
TEST(SetupImageWriterTest, StreamsThePackageInBoundedMemory) {
    // Makes 256 MiB on the fly from the position, so the source holds no copy of it; each read is
    // clamped to what is left and returns 0 at the end.
    class PatternSource : public ByteSource {
    public:
        std::uint64_t size() const override { return 256ull << 20; }
        std::size_t read(std::uint8_t* buffer, std::size_t count) override {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size() - position));
            for (std::size_t i = 0; i < n; ++i) {
                buffer[i] = static_cast<std::uint8_t>((position + i) * 31 + 1);
            }
            position += n;
            return n;
        }
        std::uint64_t position = 0;
    } source;
    // Counts what comes and keeps none of it, so the sink does not grow with the package.
    class CountingSink : public ByteSink {
    public:
        void write(const std::uint8_t*, std::size_t count) override { total += count; }
        void writeZeros(std::uint64_t count) override { total += count; }
        void writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override {}
        std::uint64_t total = 0;
    } sink;

    PROCESS_MEMORY_COUNTERS before{};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof(before)));
    writeSetupImage(stub(), &source, contents(), sink);
    PROCESS_MEMORY_COUNTERS after{};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof(after)));
    // The image is the package plus the stub, headers and resources, so the total exceeds the
    // package's size.
    EXPECT_GT(sink.total, source.size());
    // Wine reports private bytes as PeakPagefileUsage.
    EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + (16u << 20));
}
