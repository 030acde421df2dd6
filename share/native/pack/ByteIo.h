#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Byte buffers, little-endian fields and the two ends a setup image is streamed between.
namespace pack {

typedef std::vector<std::uint8_t> Bytes;

inline std::uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(get16(b, at)) | (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void append32(Bytes& b, std::uint32_t v) {
    append16(b, static_cast<std::uint16_t>(v));
    append16(b, static_cast<std::uint16_t>(v >> 16));
}

inline void padTo(Bytes& b, std::size_t alignment) {
    b.resize((b.size() + alignment - 1) / alignment * alignment, 0);
}

inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// A file read front to back in pieces; its size is known before the first read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills up to `count` bytes and answers how many came; 0 only at the end.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;
};

// The file being written: appended to in order, with one patch of bytes already written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
    // True when the sink can append bytes of `source` by itself (copyFrom), so that they need not
    // pass through the caller's memory.
    virtual bool copiesFrom(const ByteSource& /*source*/) const { return false; }
    // Appends `count` bytes of `source` from `sourceOffset`, leaving the source's read position
    // where it is; only where copiesFrom answers true.
    virtual void copyFrom(ByteSource& /*source*/, std::uint64_t /*sourceOffset*/, std::uint64_t /*count*/) {}
    // Appends zeros; a sink may leave them as a hole in a sparse file.
    virtual void writeZeros(std::uint64_t count) = 0;
    virtual void writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) = 0;
};

} // namespace pack
