#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Deflates a planned list of files on several threads, ahead of one reader that takes their raw
// deflate streams in plan order. A file larger than one block is cut into blocks deflated on their
// own and joined into one standard stream, so a single large file still keeps every core busy.
// Memory stays bounded: a block is only started while the blocks deflated but not yet read stay
// within the budget, whatever the size or number of the files.
class DeflatePipeline {
public:
    struct Options {
        int workers = 0;               // 0: one per core
        qint64 blockSize = 4 << 20;    // input bytes deflated as one piece
        qint64 budget = 0;             // input bytes in flight; 0: (workers + 1) blocks
        int level = 6;
    };

    // Why an entry could not be deflated.
    enum class Failure { None, Open, Read, Memory, Internal };

    // sizes, when given, holds each file's size where the caller knows it (-1: read from the file).
    DeflatePipeline(const QStringList &nativePaths, const Options &options, const QList<qint64> &sizes = {});
    DeflatePipeline(const DeflatePipeline &) = delete;
    DeflatePipeline &operator=(const DeflatePipeline &) = delete;
    // Stops the workers; blocks not read are dropped.
    ~DeflatePipeline();

    int entryCount() const { return int(m_entries.size()); }
    // The size of a file when the plan was made: the number of bytes its stream holds.
    qint64 plannedSize(int entry) const { return m_entries[size_t(entry)].size; }

    // Reader side, one entry after the other in plan order. open waits for the entry's first block.
    Failure open(int entry);
    // Copies up to maxBytes of the entry's deflate stream; 0 at its end, -1 on failure.
    qint64 read(int entry, char *data, qint64 maxBytes, Failure *failure);
    // Releases whatever of the entry was not read.
    void close(int entry);
    // Valid once the entry was read to its end.
    bool complete(int entry) const;
    uint32_t crc(int entry) const;
    qint64 compressedSize(int entry) const;
    // Input bytes of the entry behind what the reader has taken so far.
    qint64 consumedInput(int entry) const;

private:
    struct Block {
        int entry = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool lastOfEntry = true;
        bool done = false;
        bool released = false;
        Failure failure = Failure::None;
        uint32_t crc = 0;
        std::vector<unsigned char> out;
    };
    struct Entry {
        QString path;
        qint64 size = 0;
        size_t firstBlock = 0;
        size_t blockCount = 0;
        // Reader state.
        size_t readBlock = 0;
        size_t readPos = 0;
        qint64 consumed = 0;
        qint64 compressed = 0;
        uint32_t crc = 0;
        bool complete = false;
    };

    void work();
    void stopWorkers();
    void deflateBlock(Block &block, struct libdeflate_compressor *compressor);
    void releaseBlock(Block &block);
    bool mayStart(size_t block) const;

    std::vector<Entry> m_entries;
    std::vector<Block> m_blocks;
    qint64 m_budget = 0;
    int m_level = 6;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_nextBlock = 0;     // next block a worker takes
    size_t m_firstUnread = 0;   // blocks before it were released by the reader
    qint64 m_inFlight = 0;      // input bytes of blocks taken and not released
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// Makes a complete raw deflate stream a non-final part of a longer one: clears the final-block bit
// of its last block and ends it with an empty stored block, so it stops on a byte boundary and the
// next part's blocks can follow. False when the bytes are not one complete deflate stream.
bool makeStreamJoinable(std::vector<unsigned char> &stream);
