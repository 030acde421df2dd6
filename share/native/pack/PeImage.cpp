/*
 * Checks a copy of a 64-bit x64 PE image's headers and keeps the offsets of its file header,
 * optional header and section table, so the header accessors read fields straight from the held
 * bytes. The constructor checks, in order, the MZ stub, the PE signature, the machine, the PE32+
 * optional header, the data directory count, the section table and each section's raw data, and
 * throws at the first one that fails. `directory` answers an empty entry past the declared
 * directories, and `offsetOf` maps an address range through the section table.
 */
#include "PeImage.h"

#include "ErrorHandling.h"

namespace pack {

namespace {

const std::uint16_t machineAmd64 = 0x8664;
const std::uint16_t pe32PlusMagic = 0x20B;
const std::size_t sectionHeaderSize = 40;

} // namespace

PeImage::PeImage(const Bytes& bytes) : image(bytes) {
    // 0x40 bytes cover the MZ header, whose field at 0x3C gives the PE signature's offset.
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') {
        KX_THROW("not a Windows program (no MZ header)");
    }
    const std::uint32_t peOffset = get32(image, 0x3C);
    // This keeps the signature and the 20-byte file header inside the image; the size is at least
    // 0x40 here, so the subtraction cannot wrap.
    if (peOffset > image.size() - 24 || get32(image, peOffset) != 0x00004550) {
        KX_THROW("not a Windows program (no PE header)");
    }
    fileHeader = peOffset + 4;
    if (get16(image, fileHeader) != machineAmd64) {
        KX_THROW("not a 64-bit x64 Windows program");
    }
    optionalHeader = fileHeader + 20;
    const std::uint16_t optionalSize = get16(image, fileHeader + 16);
    // 112 bytes reach the end of the PE32+ directory count at offset 108; the directories follow
    // it.
    if (optionalSize < 112 || optionalHeader + optionalSize > image.size()
        || get16(image, optionalHeader) != pe32PlusMagic) {
        KX_THROW("not a 64-bit Windows program (no PE32+ optional header)");
    }
    directoryCount = get32(image, optionalHeader + 108);
    // The directories must reach the security entry, and all of those declared must fit: 16
    // directories need 112 + 128 = 240 bytes of optional header.
    if (directoryCount < SECURITY_DIRECTORY + 1 || 112 + 8 * std::uint64_t(directoryCount) > optionalSize) {
        KX_THROW("the program's header has too few data directories");
    }
    sectionTable = optionalHeader + optionalSize;
    const std::uint16_t count = get16(image, fileHeader + 2);
    if (sectionTable + sectionHeaderSize * count > image.size()) {
        KX_THROW("the program's section table is cut short");
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t at = sectionHeaderOffset(i);
        PeSection s;
        std::size_t n = 0;
        // A name that fills all 8 bytes has no terminating zero.
        while (n < 8 && image[at + n] != 0) {
            ++n;
        }
        s.name.assign(reinterpret_cast<const char*>(&image[at]), n);
        s.virtualSize = get32(image, at + 8);
        s.virtualAddress = get32(image, at + 12);
        s.rawSize = get32(image, at + 16);
        s.rawOffset = get32(image, at + 20);
        s.characteristics = get32(image, at + 36);
        // Summed in 64 bits so that a huge offset plus size cannot wrap past the check.
        if (std::uint64_t(s.rawOffset) + s.rawSize > image.size()) {
            KX_THROW("section " + s.name + " lies beyond the end of the program");
        }
        sectionList.push_back(s);
    }
    if (sectionAlignment() == 0 || fileAlignment() == 0) {
        KX_THROW("the program's header gives no alignment");
    }
}

PeDirectory PeImage::directory(unsigned index) const {
    if (index >= directoryCount) {
        return PeDirectory{0, 0};
    }
    return PeDirectory{get32(image, directoryOffset(index)), get32(image, directoryOffset(index) + 4)};
}

std::size_t PeImage::offsetOf(std::uint32_t rva, std::uint32_t size) const {
    for (const PeSection& s : sectionList) {
        // Only raw data counts: a section at address 0x1000 with 0x400 raw bytes at file offset
        // 0x600 maps address 0x1010 (16 bytes) to 0x610. Where `rva` lies below the section, the
        // wrapped difference is never used, as the first test fails.
        const std::uint64_t inSection = std::uint64_t(rva) - s.virtualAddress;
        if (rva >= s.virtualAddress && inSection + size <= s.rawSize) {
            return static_cast<std::size_t>(s.rawOffset + inSection);
        }
    }
    KX_THROW("address " + std::to_string(rva) + " (" + std::to_string(size) + " bytes) lies in no section's data");
}

} // namespace pack
