#include <gtest/gtest.h>

#include <algorithm>

#include "ErrorHandling.h"
#include "PackTestImages.h"
#include "PackageCopy.h"
#include "TestSupport.h"

using namespace pack;
using testing_support::baseMessageOf;

namespace {

// Keeps what it is given; its `failAt`-th write fails as a full disk would. With `package` set, it
// copies from the source by itself, as the Linux tool's file does, taking the bytes from there.
class MemorySink : public ByteSink {
public:
    void write(const std::uint8_t* bytes, std::size_t count) override {
        if (++writes == failAt) {
            KX_THROW("the disk is full");
        }
        data.insert(data.end(), bytes, bytes + count);
    }
    void writeZeros(std::uint64_t count) override {
        data.resize(data.size() + count, 0);
        zerosWritten += count;
    }
    void writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override {}
    bool copiesFrom(const ByteSource&) const override { return package != nullptr; }
    void copyFrom(ByteSource&, std::uint64_t offset, std::uint64_t count) override {
        if (++writes == failAt) {
            KX_THROW("the disk is full");
        }
        data.insert(data.end(), package->begin() + offset, package->begin() + offset + count);
    }
    const Bytes* package = nullptr;
    Bytes data;
    int writes = 0;
    int failAt = 0;
    std::uint64_t zerosWritten = 0;
};

std::uint32_t sumOf(const Bytes& bytes) {
    PeChecksum sum;
    sum.add(bytes.data(), bytes.size());
    return sum.finish();
}

} // namespace

// Sizes around the pieces and the ring of pieces, odd ones included, and reads shorter than a
// piece: every byte arrives once, in order, with the sum one pass over them gives.
TEST(PackageCopyTest, CopiesEveryByteAndSumsThem) {
    const std::size_t mib = 1 << 20;
    const struct {
        std::size_t size;
        std::size_t step;
    } cases[] = {{0, mib}, {1, mib}, {4097, mib}, {mib - 1, mib}, {mib, mib}, {mib + 1, mib}, {9 * mib + 3, mib},
                 {17 * mib + 5, 100000}};
    for (const auto& c : cases) {
        for (const bool sinkCopies : {false, true}) {
            const Bytes package = pack_test::patternBytes(c.size, 5);
            pack_test::MemorySource source(package, c.step);
            MemorySink sink;
            sink.package = sinkCopies ? &package : nullptr;
            const PeChecksum sum = copyPackage(source, sink);
            EXPECT_EQ(package, sink.data) << c.size << " " << sinkCopies;
            EXPECT_EQ(c.size, sum.size()) << c.size << " " << sinkCopies;
            EXPECT_EQ(sumOf(package), sum.finish()) << c.size << " " << sinkCopies;
        }
    }
}

// A piece of zeros goes to a sink that takes the bytes as zeros (a hole where the sink can); one
// that copies by itself gets the whole package in one call and keeps holes its own way.
TEST(PackageCopyTest, PiecesOfZerosStayZeros) {
    Bytes package = pack_test::patternBytes(4 << 20, 9);
    std::fill(package.begin() + (1 << 20), package.begin() + (3 << 20), 0);
    for (const bool sinkCopies : {false, true}) {
        pack_test::MemorySource source(package, 1 << 20);
        MemorySink sink;
        sink.package = sinkCopies ? &package : nullptr;
        const PeChecksum sum = copyPackage(source, sink);
        EXPECT_EQ(package, sink.data) << sinkCopies;
        EXPECT_EQ(sinkCopies ? 0u : 2u << 20, sink.zerosWritten) << sinkCopies;
        EXPECT_EQ(sinkCopies ? 1 : 2, sink.writes) << sinkCopies;
        EXPECT_EQ(sumOf(package), sum.finish()) << sinkCopies;
    }
}

// A package that is shorter or longer than its size said fails also where the sink copies it.
TEST(PackageCopyTest, PackageChangingWhileReadFails) {
    const Bytes copied(3 << 20, 0x5A);
    for (const bool sinkCopies : {false, true}) {
        for (const auto& sizes : {std::make_pair(3 << 20, 2 << 20), std::make_pair(2 << 20, 3 << 20)}) {
            pack_test::LyingSource source(sizes.first, sizes.second);
            MemorySink sink;
            sink.package = sinkCopies ? &copied : nullptr;
            EXPECT_EQ(sizes.second < sizes.first ? "the package became shorter while it was read"
                                                 : "the package grew while it was read",
                      baseMessageOf([&] { copyPackage(source, sink); }))
                << sinkCopies << " " << sizes.first;
        }
    }
}

// A write that fails ends the copy with its error, and the reader with it (no wait on a reader
// that has nowhere to put its pieces).
TEST(PackageCopyTest, FailedWriteStopsTheReader) {
    const Bytes package = pack_test::patternBytes(20 << 20, 3);
    // A sink that copies by itself may be given everything read so far in one call: only its
    // first is sure to come.
    const std::pair<bool, int> cases[] = {{false, 1}, {false, 3}, {false, 12}, {true, 1}};
    for (const auto& c : cases) {
        pack_test::MemorySource source(package, 1 << 20);
        MemorySink sink;
        sink.package = c.first ? &package : nullptr;
        sink.failAt = c.second;
        EXPECT_EQ("the disk is full", baseMessageOf([&] { copyPackage(source, sink); })) << c.first << " " << c.second;
    }
}

// A sum taken apart joins the sum of what came before it as one pass over both would.
TEST(PackageCopyTest, SumsTakenApartJoin) {
    const Bytes all = pack_test::patternBytes(10001, 4);
    for (const std::size_t split : {0, 2, 4096, 10000}) {
        PeChecksum head;
        head.add(all.data(), split);
        PeChecksum tail;
        tail.add(all.data() + split, all.size() - split);
        head.append(tail);
        EXPECT_EQ(sumOf(all), head.finish()) << split;
        EXPECT_EQ(all.size(), head.size()) << split;
    }
    PeChecksum odd;
    odd.add(all.data(), 3);
    EXPECT_EQ("a checksum taken apart must start at an even offset", baseMessageOf([&] { odd.append(PeChecksum()); }));
}
