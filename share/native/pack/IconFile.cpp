/*
 * Turns the bytes of a Windows .ico file into the resources a program carries: each image's bytes
 * are copied unchanged, and the file's directory is rewritten as a group directory that names the
 * images by resource number instead of file offset. Every count, offset and size is checked
 * against the file before it is used.
 */
#include "IconFile.h"

#include <algorithm>

#include "ErrorHandling.h"

namespace pack {

namespace {

const std::size_t headerSize = 6;
const std::size_t fileEntrySize = 16;
const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const std::uint32_t bitmapInfoHeaderSize = 40;

bool isImage(const Bytes& file, std::uint32_t offset, std::uint32_t size) {
    // The caller has already checked offset + size against the file size, so comparing the first 8
    // bytes stays inside the file.
    if (size >= 8 && std::equal(pngSignature, pngSignature + 8, file.begin() + offset)) {
        return true;
    }
    // A bitmap image starts with the 40-byte BITMAPINFOHEADER, whose first field is its own size.
    return size >= bitmapInfoHeaderSize && get32(file, offset) == bitmapInfoHeaderSize;
}

} // namespace

IconResources readIconFile(const Bytes& file, std::uint16_t firstId) {
    // The header carries a reserved 0 followed by type 1, the type of an icon.
    if (file.size() < headerSize || get16(file, 0) != 0 || get16(file, 2) != 1) {
        KX_THROW("not a Windows icon file (no icon header)");
    }
    const std::uint16_t count = get16(file, 4);
    if (count == 0) {
        KX_THROW("the icon file holds no images");
    }
    // The whole directory must lie in the file, and the numbers firstId through firstId + count −
    // 1 must fit in 16 bits.
    if (headerSize + fileEntrySize * count > file.size() || count > 0xFFFF - firstId) {
        KX_THROW("the icon file's directory is cut short");
    }
    IconResources out;
    append16(out.group, 0);
    append16(out.group, 1);
    append16(out.group, count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t entry = headerSize + fileEntrySize * i;
        const std::uint32_t size = get32(file, entry + 8);
        const std::uint32_t offset = get32(file, entry + 12);
        // An image may not start inside the header or directory; the 64-bit sum keeps offset +
        // size from wrapping.
        if (size == 0 || offset < headerSize + fileEntrySize * count || std::uint64_t(offset) + size > file.size()) {
            KX_THROW("icon image " + std::to_string(i + 1) + " lies outside the icon file");
        }
        if (!isImage(file, offset, size)) {
            KX_THROW("icon image " + std::to_string(i + 1) + " is neither a bitmap nor a PNG image");
        }
        out.images.emplace_back(file.begin() + offset, file.begin() + offset + size);
        // The group entry is the file entry with the image's resource number in place of its offset.
        out.group.insert(out.group.end(), file.begin() + entry, file.begin() + entry + 12);
        append16(out.group, static_cast<std::uint16_t>(firstId + i));
    }
    return out;
}

} // namespace pack
