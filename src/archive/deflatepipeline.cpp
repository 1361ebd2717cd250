#include "archive/deflatepipeline.h"

#include "platform/fileio.h"

#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Blocks taken ahead of the reader at most, also when they are all small files: keeps the
// bookkeeping of 20,000-file plans short without starving the workers.
constexpr size_t MaxBlocksAhead = 256;

} // namespace

bool makeStreamJoinable(std::vector<unsigned char> &stream)
{
    // Walk the stream block by block with zlib. At each block end inflate reports the bits it left
    // of the last byte it took, so the bit position there is the bytes taken times 8 less those;
    // bit 64 says whether the block that just ended was the final one.
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    unsigned char scratch[1 << 16];
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    uint64_t lastBlockStart = 0;
    uint64_t endBit = 0;
    for (;;) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        const int ret = inflate(&z, Z_BLOCK);
        if (ret == Z_STREAM_END)
            break;
        if ((ret != Z_OK && ret != Z_BUF_ERROR) || (ret == Z_BUF_ERROR && z.avail_in == 0)) {
            inflateEnd(&z);
            return false; // not deflate, or it stops before its final block ends
        }
        if (z.data_type & 128) {
            const uint64_t here = uint64_t(z.total_in) * 8 - uint64_t(z.data_type & 7);
            if (z.data_type & 64)
                endBit = here;
            else
                lastBlockStart = here;
        }
    }
    inflateEnd(&z);
    if (endBit == 0 || endBit > uint64_t(stream.size()) * 8)
        return false;

    stream[size_t(lastBlockStart / 8)] &= static_cast<unsigned char>(~(1u << (lastBlockStart % 8)));
    stream.resize(size_t((endBit + 7) / 8));
    const unsigned used = unsigned(endBit % 8);
    if (used != 0)
        stream.back() &= static_cast<unsigned char>((1u << used) - 1);
    // An empty stored block, not final: three header bits, padding to the byte, LEN 0, NLEN ~0.
    if (used == 0 || used > 5)
        stream.push_back(0);
    const unsigned char stored[4] = {0x00, 0x00, 0xff, 0xff};
    stream.insert(stream.end(), stored, stored + 4);
    return true;
}

DeflatePipeline::DeflatePipeline(const QStringList &nativePaths, const Options &options, const QList<qint64> &sizes)
    : m_level(options.level)
{
    const int workers =
        options.workers > 0 ? options.workers : std::max(1, int(std::thread::hardware_concurrency()));
    const qint64 blockSize = std::max<qint64>(options.blockSize, 64 * 1024);
    m_budget = options.budget > 0 ? options.budget : (workers + 1) * blockSize;

    m_entries.reserve(size_t(nativePaths.size()));
    for (qsizetype i = 0; i < nativePaths.size(); ++i) {
        const QString &path = nativePaths.at(i);
        Entry entry;
        entry.path = path;
        const qint64 known = sizes.value(i, -1);
        entry.size = known >= 0 ? known : QFileInfo(path).size();
        entry.firstBlock = m_blocks.size();
        qint64 offset = 0;
        do {
            Block block;
            block.entry = int(m_entries.size());
            block.offset = offset;
            block.length = std::min(blockSize, entry.size - offset);
            offset += block.length;
            block.lastOfEntry = offset >= entry.size;
            m_blocks.push_back(std::move(block));
        } while (offset < entry.size);
        entry.blockCount = m_blocks.size() - entry.firstBlock;
        entry.readBlock = entry.firstBlock;
        m_entries.push_back(std::move(entry));
    }

    m_workers.reserve(size_t(workers));
    try {
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (...) {
        stopWorkers(); // the threads that did start, before the caller hears of it
        throw;
    }
}

DeflatePipeline::~DeflatePipeline()
{
    stopWorkers();
}

void DeflatePipeline::stopWorkers()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool DeflatePipeline::mayStart(size_t block) const
{
    if (block >= m_blocks.size())
        return false;
    if (block == m_firstUnread)
        return true; // the reader waits for it: always allowed, whatever its size
    return block - m_firstUnread < MaxBlocksAhead && m_inFlight + m_blocks[block].length <= m_budget;
}

void DeflatePipeline::work()
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(m_level);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || mayStart(m_nextBlock); });
        if (m_stop)
            break;
        Block &block = m_blocks[m_nextBlock++];
        if (block.released) {
            block.done = true; // the reader gave up on it before it was started
            continue;
        }
        m_inFlight += block.length;
        lock.unlock();
        if (compressor)
            deflateBlock(block, compressor);
        else
            block.failure = Failure::Memory;
        lock.lock();
        block.done = true;
        if (block.released) {
            // Dropped by the reader while it was being deflated.
            m_inFlight -= block.length;
            std::vector<unsigned char>().swap(block.out);
        }
        m_changed.notify_all();
    }
    lock.unlock();
    libdeflate_free_compressor(compressor);
}

void DeflatePipeline::deflateBlock(Block &block, libdeflate_compressor *compressor)
{
    const Entry &entry = m_entries[size_t(block.entry)];
    try {
        // Plain reads into a buffer nobody clears first: thousands of small files go through here.
        const int file = ::open(QFile::encodeName(entry.path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file < 0) {
            block.failure = Failure::Open;
            return;
        }
        const size_t length = size_t(block.length);
        std::unique_ptr<unsigned char[]> in(new unsigned char[std::max<size_t>(length, 1)]);
        const bool read = readAllAt(file, reinterpret_cast<char *>(in.get()), qint64(length), qint64(block.offset));
        ::close(file);
        if (!read) {
            block.failure = Failure::Read; // the file shrank or could not be read
            return;
        }
        block.crc = uint32_t(libdeflate_crc32(0, in.get(), length));
        block.out.resize(libdeflate_deflate_compress_bound(compressor, length));
        const size_t n =
            libdeflate_deflate_compress(compressor, in.get(), length, block.out.data(), block.out.size());
        if (n == 0) {
            block.failure = Failure::Internal;
            return;
        }
        block.out.resize(n);
        in.reset();
        if (!block.lastOfEntry && !makeStreamJoinable(block.out))
            block.failure = Failure::Internal;
        block.out.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        block.failure = Failure::Memory;
        std::vector<unsigned char>().swap(block.out);
    }
}

void DeflatePipeline::releaseBlock(Block &block)
{
    // Under the lock. A block still being deflated is freed by its worker.
    if (block.released)
        return;
    block.released = true;
    if (block.done) {
        m_inFlight -= block.length;
        std::vector<unsigned char>().swap(block.out);
    }
    while (m_firstUnread < m_blocks.size() && m_blocks[m_firstUnread].released)
        ++m_firstUnread;
    // A block never taken by a worker counts as taken, so the workers move past it.
    if (m_nextBlock < m_firstUnread)
        m_nextBlock = m_firstUnread;
    m_changed.notify_all();
}

DeflatePipeline::Failure DeflatePipeline::open(int index)
{
    Entry &entry = m_entries[size_t(index)];
    entry.readBlock = entry.firstBlock;
    entry.readPos = 0;
    entry.consumed = 0;
    entry.compressed = 0;
    entry.crc = 0;
    entry.complete = false;
    std::unique_lock lock(m_mutex);
    // The reader moves in plan order: entries it passed over are not read any more.
    for (size_t i = m_firstUnread; i < entry.firstBlock; ++i)
        releaseBlock(m_blocks[i]);
    Block &first = m_blocks[entry.firstBlock];
    m_changed.wait(lock, [&] { return first.done || first.released; });
    if (first.released)
        return Failure::Internal; // read once already: the plan gives each entry once
    return first.failure;
}

qint64 DeflatePipeline::read(int index, char *data, qint64 maxBytes, Failure *failure)
{
    Entry &entry = m_entries[size_t(index)];
    const size_t end = entry.firstBlock + entry.blockCount;
    std::unique_lock lock(m_mutex);
    while (entry.readBlock < end) {
        Block &block = m_blocks[entry.readBlock];
        m_changed.wait(lock, [&] { return block.done || block.released; });
        if (block.released) {
            *failure = Failure::Internal;
            return -1;
        }
        if (block.failure != Failure::None) {
            *failure = block.failure;
            return -1;
        }
        if (entry.readPos < block.out.size()) {
            const size_t n = std::min(size_t(maxBytes), block.out.size() - entry.readPos);
            std::memcpy(data, block.out.data() + entry.readPos, n);
            entry.readPos += n;
            entry.compressed += qint64(n);
            entry.consumed = block.offset + block.length * qint64(entry.readPos) / qint64(block.out.size());
            return qint64(n);
        }
        entry.crc = entry.readBlock == entry.firstBlock
                        ? block.crc
                        : uint32_t(crc32_combine(entry.crc, block.crc, z_off_t(block.length)));
        entry.consumed = block.offset + block.length;
        releaseBlock(block);
        ++entry.readBlock;
        entry.readPos = 0;
    }
    entry.complete = true;
    return 0;
}

void DeflatePipeline::close(int index)
{
    Entry &entry = m_entries[size_t(index)];
    const std::lock_guard lock(m_mutex);
    for (size_t i = entry.firstBlock; i < entry.firstBlock + entry.blockCount; ++i)
        releaseBlock(m_blocks[i]);
}

bool DeflatePipeline::complete(int entry) const
{
    const std::lock_guard lock(m_mutex);
    return m_entries[size_t(entry)].complete;
}

uint32_t DeflatePipeline::crc(int entry) const
{
    const std::lock_guard lock(m_mutex);
    return m_entries[size_t(entry)].crc;
}

qint64 DeflatePipeline::compressedSize(int entry) const
{
    const std::lock_guard lock(m_mutex);
    return m_entries[size_t(entry)].compressed;
}

qint64 DeflatePipeline::consumedInput(int entry) const
{
    const std::lock_guard lock(m_mutex);
    return m_entries[size_t(entry)].consumed;
}
