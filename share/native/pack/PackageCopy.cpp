#include "PackageCopy.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "ErrorHandling.h"

namespace pack {

namespace {

const std::size_t pieceSize = 1 << 20;
const std::size_t pieceCount = 8;

struct Piece {
    Bytes bytes = Bytes(pieceSize);
    std::size_t size = 0;
    bool zeros = false;
};

// The pieces pass round a ring: the reader fills the one after the last it filled while the writer
// is behind it, and the writer empties them in the same order.
class PieceRing {
public:
    explicit PieceRing(ByteSource& package) : package(package), reader([this] { readAll(); }) {}
    PieceRing(const PieceRing&) = delete;
    PieceRing& operator=(const PieceRing&) = delete;

    ~PieceRing() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
        reader.join();
    }

    // The next piece in file order; nullptr at the end. Rethrows the reader's failure.
    const Piece* next() {
        std::unique_lock<std::mutex> lock(mutex);
        if (taken > emptied) {
            ++emptied;
            changed.notify_all();
        }
        changed.wait(lock, [this] { return filled > emptied || finished; });
        if (filled > emptied) {
            ++taken;
            return &pieces[emptied % pieceCount];
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return nullptr;
    }

    // Waits for the reader: its sum is complete once the last piece was taken.
    PeChecksum sum() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return finished; });
        return checksum;
    }

private:
    void readAll() {
        try {
            std::uint64_t left = package.size();
            while (left > 0) {
                Piece* piece = freePiece();
                if (!piece) {
                    return;
                }
                piece->size = package.read(piece->bytes.data(), static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, left)));
                if (piece->size == 0) {
                    KX_THROW("the package became shorter while it was read");
                }
                const auto end = piece->bytes.begin() + piece->size;
                piece->zeros = std::all_of(piece->bytes.begin(), end, [](std::uint8_t b) { return b == 0; });
                if (piece->zeros) {
                    checksum.skipZeros(piece->size);
                } else {
                    checksum.add(piece->bytes.data(), piece->size);
                }
                left -= piece->size;
                publish();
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

    // nullptr once the writer gave up.
    Piece* freePiece() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return filled - emptied < pieceCount || stopped; });
        return stopped ? nullptr : &pieces[filled % pieceCount];
    }

    void publish() {
        const std::lock_guard<std::mutex> lock(mutex);
        ++filled;
        changed.notify_all();
    }

    ByteSource& package;
    Piece pieces[pieceCount];
    PeChecksum checksum;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t filled = 0;
    std::uint64_t emptied = 0;
    std::uint64_t taken = 0;
    bool finished = false;
    bool stopped = false;
    std::exception_ptr failure;
    // Last: it starts once everything above is ready.
    std::thread reader;
};

} // namespace

PeChecksum copyPackage(ByteSource& package, ByteSink& out) {
    PieceRing ring(package);
    std::uint64_t offset = 0;
    for (const Piece* piece = ring.next(); piece; piece = ring.next()) {
        if (piece->zeros) {
            out.writeZeros(piece->size);
        } else {
            out.writeCopyOf(piece->bytes.data(), piece->size, package, offset);
        }
        offset += piece->size;
    }
    return ring.sum();
}

} // namespace pack
