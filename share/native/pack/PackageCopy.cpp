#include "PackageCopy.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ErrorHandling.h"

namespace pack {

namespace {

const std::size_t pieceSize = 1 << 20;
const std::size_t ringSize = 8;

// The package read on a second thread, piece after piece, each full but the last. The writer takes
// the pieces read since it last asked; where it needs their bytes, the reader waits while the ring
// holds `ringSize` pieces it has not written.
class PackageReader {
public:
    PackageReader(ByteSource& package, bool writerNeedsBytes)
        : package(package), keepBytes(writerNeedsBytes),
          pieceCount(static_cast<std::size_t>((package.size() + pieceSize - 1) / pieceSize)), zeros(pieceCount, 0),
          reader([this] { readAll(); }) {}
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    ~PackageReader() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        reader.join();
    }

    // Frees the pieces taken before and waits for more: answers the end of those now read, from
    // `end` on; `end` itself at the end of the package. Rethrows the reader's failure.
    std::size_t next(std::size_t end) {
        std::unique_lock<std::mutex> lock(mutex);
        written = end;
        changed.notify_all();
        changed.wait(lock, [&] { return read > end || finished; });
        if (read == end && failure) {
            std::rethrow_exception(failure);
        }
        return read;
    }

    std::uint64_t offset(std::size_t piece) const { return std::uint64_t(piece) * pieceSize; }
    std::size_t size(std::size_t piece) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, package.size() - offset(piece)));
    }
    bool isZeros(std::size_t piece) const { return zeros[piece] != 0; }
    const std::uint8_t* bytes(std::size_t piece) const { return ring[piece % ringSize].get(); }

    // Waits for the reader to end; rethrows its failure.
    PeChecksum sum() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return finished; });
        if (failure) {
            std::rethrow_exception(failure);
        }
        return checksum;
    }

private:
    void readAll() {
        try {
            for (std::size_t piece = 0; piece < pieceCount; ++piece) {
                std::uint8_t* buffer = freeBuffer(piece);
                if (!buffer) {
                    return;
                }
                fill(buffer, size(piece));
                const bool allZeros = std::all_of(buffer, buffer + size(piece), [](std::uint8_t b) { return b == 0; });
                if (allZeros) {
                    checksum.skipZeros(size(piece));
                } else {
                    checksum.add(buffer, size(piece));
                }
                const std::lock_guard<std::mutex> lock(mutex);
                zeros[piece] = allZeros ? 1 : 0;
                read = piece + 1;
                changed.notify_all();
            }
            std::uint8_t more = 0;
            if (package.read(&more, 1) != 0) {
                KX_THROW("the package grew while it was read");
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    }

    // The buffer for a piece; nullptr once the writer gave up. Allocated when first needed, so a
    // small package or a writer that needs no bytes costs one piece of memory.
    std::uint8_t* freeBuffer(std::size_t piece) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !keepBytes || piece - written < ringSize || stopped; });
        if (stopped) {
            return nullptr;
        }
        std::unique_ptr<std::uint8_t[]>& buffer = ring[keepBytes ? piece % ringSize : 0];
        if (!buffer) {
            buffer.reset(new std::uint8_t[pieceSize]);
        }
        return buffer.get();
    }

    void fill(std::uint8_t* buffer, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t got = package.read(buffer + done, count - done);
            if (got == 0) {
                KX_THROW("the package became shorter while it was read");
            }
            done += got;
        }
    }

    ByteSource& package;
    const bool keepBytes;
    const std::size_t pieceCount;
    // One flag a piece, written before the piece counts as read. Bytes, not bits: the reader sets
    // one while the writer reads others.
    std::vector<std::uint8_t> zeros;
    std::unique_ptr<std::uint8_t[]> ring[ringSize];
    PeChecksum checksum;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t read = 0;
    std::size_t written = 0;
    bool finished = false;
    bool stopped = false;
    std::exception_ptr failure;
    // Last: it starts once everything above is ready.
    std::thread reader;
};

} // namespace

PeChecksum copyPackage(ByteSource& package, ByteSink& out) {
    if (out.copiesFrom(package)) {
        // The sink copies the package by itself while the reader sums it: neither waits on the other.
        PackageReader reader(package, false);
        out.copyFrom(package, 0, package.size());
        return reader.sum();
    }
    PackageReader reader(package, true);
    for (std::size_t piece = 0, end = reader.next(0); piece < end; end = reader.next(end)) {
        for (; piece < end; ++piece) {
            if (reader.isZeros(piece)) {
                out.writeZeros(reader.size(piece));
            } else {
                out.write(reader.bytes(piece), reader.size(piece));
            }
        }
    }
    return reader.sum();
}

} // namespace pack
