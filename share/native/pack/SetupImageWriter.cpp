/*
 * Rebuilds a prebuilt PE setup program with one extra last section that holds all of its
 * resources, and writes the result to a sink with the PE checksum filled in. writeSetupImage
 * checks the stub, places the new section after both the highest section address and the file's
 * end, and lays out the resources that setupResources gathers. It then patches a copy of the
 * stub's headers and streams that copy, the layout's head and the package through a
 * ChecksummedSink. The checksum field is written as zero first and filled in by writeAt at the
 * end, so the sink must accept a write back at an earlier offset.
 */
#include "SetupImageWriter.h"

#include <algorithm>

#include "ErrorHandling.h"
#include "ExecutionLevel.h"
#include "IconFile.h"
#include "PackageCopy.h"
#include "PeChecksum.h"
#include "PeImage.h"
#include "ResourceTree.h"

namespace pack {

namespace {

// A PE section header's size; the header is filled at offsets 8, 12, 16, 20 and 36 below
// (VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData, Characteristics).
const std::size_t sectionHeaderSize = 40;
// IMAGE_SCN_MEM_READ | IMAGE_SCN_CNT_INITIALIZED_DATA.
const std::uint32_t initializedReadableData = 0x40000040;

// Everything written passes through here, or its sum does, so the checksum sees each byte once,
// in file order.
class ChecksummedSink {
public:
    // Holds a reference, so `out` must outlive this sink.
    explicit ChecksummedSink(ByteSink& out) : out(out) {}

    void write(const std::uint8_t* bytes, std::size_t count) {
        checksum.add(bytes, count);
        out.write(bytes, count);
        position += count;
    }
    void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }
    // Bytes written to the sink by another, with their sum.
    void wroteSummed(const PeChecksum& part) {
        // copyPackage writes to the underlying sink directly; this keeps the sum and the position
        // in step with what it wrote, so later zeroTo calls pad from the right offset.
        checksum.append(part);
        position += part.size();
    }
    // Zeros add nothing to the checksum.
    void zeroTo(std::uint64_t offset) {
        // An offset at or behind the position does nothing; the sink never rewinds.
        if (position < offset) {
            out.writeZeros(offset - position);
            checksum.skipZeros(offset - position);
            position = offset;
        }
    }
    std::uint64_t offset() const { return position; }
    std::uint32_t sum() const { return checksum.finish(); }

private:
    ByteSink& out;
    PeChecksum checksum;
    std::uint64_t position = 0;
};

// Keeps the stub's resources except its version resource, and its icons only when a new icon
// replaces them. Each manifest is rewritten for the requested level, and the new resources are
// appended after the old ones.
std::vector<Resource> setupResources(const PeImage& image, const SetupContents& contents, const ByteSource* package) {
    const bool icon = !contents.icon.empty();
    std::vector<Resource> resources = readResources(image);
    resources.erase(std::remove_if(resources.begin(), resources.end(),
                                   [&](const Resource& r) {
                                       return r.type == ResourceId::fromNumber(RT_VERSION_TYPE)
                                              || (icon && (r.type == ResourceId::fromNumber(RT_ICON_TYPE)
                                                           || r.type == ResourceId::fromNumber(RT_GROUP_ICON_TYPE)));
                                   }),
                    resources.end());
    for (Resource& r : resources) {
        if (r.type == ResourceId::fromNumber(RT_MANIFEST_TYPE)) {
            r.data = withExecutionLevel(r.data, contents.executionLevel);
        }
    }
    auto add = [&](std::uint16_t type, const ResourceId& name, Bytes data) {
        Resource r;
        r.type = ResourceId::fromNumber(type);
        r.name = name;
        r.language = LANGUAGE_EN_US;
        r.data = std::move(data);
        resources.push_back(std::move(r));
    };
    if (package) {
        add(RT_RCDATA_TYPE, ResourceId::fromName("msi"), {});
        // The package's bytes are not held; only its size is. writeSetupImage reads its page as
        // streamedOffsets.at(0), because this is the one resource this function marks streamed.
        resources.back().streamed = true;
        // writeSetupImage has already limited the size to maxPackageSize, so it fits 32 bits.
        resources.back().streamedSize = static_cast<std::uint32_t>(package->size());
    }
    if (contents.withProductCode) {
        add(RT_RCDATA_TYPE, ResourceId::fromName("product_code"),
            Bytes(contents.productCode.begin(), contents.productCode.end()));
    }
    add(RT_VERSION_TYPE, ResourceId::fromNumber(1), buildVersionResource(contents.version));
    if (icon) {
        // The same first id goes to readIconFile and names the RT_ICON entries, so image i gets id
        // 1 + i. A three-image icon, for example, gets ids 1, 2 and 3.
        const std::uint16_t firstIconId = 1;
        IconResources icons = readIconFile(contents.icon, firstIconId);
        for (std::size_t i = 0; i < icons.images.size(); ++i) {
            add(RT_ICON_TYPE, ResourceId::fromNumber(static_cast<std::uint16_t>(firstIconId + i)), icons.images[i]);
        }
        add(RT_GROUP_ICON_TYPE, ResourceId::fromNumber(1), icons.group);
    }
    return resources;
}

} // namespace

bool isProductCode(const std::string& text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') {
        return false;
    }
    for (std::size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        // With "{" at index 0 and "}" at index 37, the digit groups sit at 1–8, 10–13, 15–18,
        // 20–23 and 25–36.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

void checkPackageSize(const std::string& name, std::uint64_t size) {
    if (size > maxPackageSize) {
        // An empty name drops the quoted part of the message.
        KX_THROW("the package " + (name.empty() ? std::string() : "'" + name + "' ") + "is " + std::to_string(size) + " bytes; a setup program can carry at most "
                 + std::to_string(maxPackageSize) + " bytes, the largest package Windows Installer opens");
    }
}

std::uint64_t writeSetupImage(const Bytes& stub, ByteSource* package, const SetupContents& contents, ByteSink& sink) {
    if (package) {
        checkPackageSize("", package->size());
    }
    const PeImage image(stub);
    if (image.directory(SECURITY_DIRECTORY).size != 0) {
        KX_THROW("the prebuilt setup program is signed: adding resources would break its signature");
    }
    // The new section's offset and address are both aligned to pageSize and used as they stand,
    // which is valid only when both alignments equal it.
    if (image.sectionAlignment() != pageSize || image.fileAlignment() != pageSize) {
        KX_THROW("the prebuilt setup program's sections are not page-aligned");
    }
    const std::size_t count = image.sections().size();
    // The slot just after the last existing header.
    const std::size_t newHeader = image.sectionHeaderOffset(count);
    // The new header must end before the earliest raw data; sections with no raw data don't count.
    std::uint64_t firstData = image.sizeOfHeaders();
    std::uint64_t imageEnd = image.sizeOfImage();
    std::uint64_t fileEnd = stub.size();
    for (const PeSection& s : image.sections()) {
        if (s.rawSize != 0) {
            firstData = std::min<std::uint64_t>(firstData, s.rawOffset);
        }
        // A section reaches as far as the larger of its virtual and raw sizes.
        imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
        fileEnd = std::max<std::uint64_t>(fileEnd, std::uint64_t(s.rawOffset) + s.rawSize);
    }
    // The slot must also be all zeros, so that no bytes the stub uses are overwritten.
    if (newHeader + sectionHeaderSize > firstData
        || std::any_of(stub.begin() + newHeader, stub.begin() + newHeader + sectionHeaderSize, [](std::uint8_t b) { return b != 0; })) {
        KX_THROW("the prebuilt setup program has no room for another section header");
    }

    // For example, an imageEnd of 0x1A234 gives an rva of 0x1B000.
    const std::uint32_t rva = static_cast<std::uint32_t>(alignUp(imageEnd, pageSize));
    const std::uint64_t fileOffset = alignUp(fileEnd, pageSize);
    const ResourceSectionLayout layout =
        layoutResources(setupResources(image, contents, package), rva);
    const std::uint64_t rawSize = alignUp(layout.size, pageSize);
    // Both sums must fit the 32-bit header fields they are written to.
    if (fileOffset + rawSize > 0xFFFFFFFFull || rva + rawSize > 0xFFFFFFFFull) {
        KX_THROW("the setup program would exceed the 4 GiB a Windows program can hold");
    }

    Bytes head(stub.begin(), stub.end());
    put16(head, image.numberOfSectionsOffset(), static_cast<std::uint16_t>(count + 1));
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, head.begin() + newHeader);
    // VirtualSize is the layout's exact size; SizeOfRawData (next but one) is that size rounded to
    // a page.
    put32(head, newHeader + 8, static_cast<std::uint32_t>(layout.size));
    put32(head, newHeader + 12, rva);
    put32(head, newHeader + 16, static_cast<std::uint32_t>(rawSize));
    put32(head, newHeader + 20, static_cast<std::uint32_t>(fileOffset));
    put32(head, newHeader + 36, initializedReadableData);
    // The old resource section stays where it is, renamed so that only one is called .rsrc.
    const PeDirectory oldResources = image.directory(RESOURCE_DIRECTORY);
    for (std::size_t i = 0; i < count; ++i) {
        const PeSection& s = image.sections()[i];
        // Only a section named .rsrc that contains the current resource directory's address is
        // renamed.
        if (s.name == ".rsrc" && oldResources.rva >= s.virtualAddress && oldResources.rva < s.virtualAddress + s.virtualSize) {
            const char oldName[8] = {'.', 'o', 'l', 'd', 'r', 's', 'r', 'c'};
            std::copy(oldName, oldName + 8, head.begin() + image.sectionHeaderOffset(i));
        }
    }
    // SizeOfImage now ends at the new section's last page.
    put32(head, image.sizeOfImageOffset(), static_cast<std::uint32_t>(rva + alignUp(layout.size, pageSize)));
    put32(head, image.sizeOfInitializedDataOffset(),
          get32(head, image.sizeOfInitializedDataOffset()) + static_cast<std::uint32_t>(rawSize));
    put32(head, image.directoryOffset(RESOURCE_DIRECTORY), rva);
    put32(head, image.directoryOffset(RESOURCE_DIRECTORY) + 4, static_cast<std::uint32_t>(layout.size));
    // Zeroed so that the bytes summed in file order match a checksum computed with the field
    // treated as zero; the real value is written at the end.
    put32(head, image.checkSumOffset(), 0);

    ChecksummedSink out(sink);
    out.write(head);
    // Zeros cover the gap from the stub's end to the new section's page-aligned offset.
    out.zeroTo(fileOffset);
    out.write(layout.head);
    if (package) {
        // The package starts on its own page, at the offset the layout gave the only streamed
        // resource.
        out.zeroTo(fileOffset + layout.streamedOffsets.at(0));
        out.wroteSummed(copyPackage(*package, sink));
    }
    // Pads the section to its full raw size, which the returned offset then equals.
    out.zeroTo(fileOffset + rawSize);

    Bytes sum(4);
    put32(sum, 0, out.sum());
    // Done last, once every byte has been summed.
    sink.writeAt(image.checkSumOffset(), sum.data(), sum.size());
    return out.offset();
}

} // namespace pack
