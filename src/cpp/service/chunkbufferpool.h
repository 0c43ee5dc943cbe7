#pragma once

#include "records/bcalltyp.h"

#include <QSharedPointer>

#include <memory>
#include <mutex>
#include <vector>

// Record buffers that an upload reads its chunks into and hands to the connection as they are:
// no copy per chunk, and no fresh zeroed 16 KB block either. The connection lets a buffer go
// once it has written it, in its own thread; the buffer then comes back here for a later chunk.
class ChunkBufferPool : public std::enable_shared_from_this<ChunkBufferPool>
{
public:
    using Buffer = QSharedPointer<const bcallTyp>;

    // Keeps up to kept returned buffers for reuse; buffers beyond are freed.
    static std::shared_ptr<ChunkBufferPool> create(int kept);

    // A buffer to fill: zeroed when new, else as its former record left it.
    std::unique_ptr<bcallTyp> acquire();
    // The filled buffer, shared; it comes back here when its last holder lets it go, whichever
    // thread that is and even when the pool's maker is gone.
    Buffer share(std::unique_ptr<bcallTyp> buffer);

private:
    explicit ChunkBufferPool(int kept) : m_kept(size_t(kept)) {}
    void giveBack(const bcallTyp *buffer);

    const size_t m_kept;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<bcallTyp>> m_free;
};
