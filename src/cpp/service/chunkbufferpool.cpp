#include "service/chunkbufferpool.h"

std::shared_ptr<ChunkBufferPool> ChunkBufferPool::create(int kept)
{
    return std::shared_ptr<ChunkBufferPool>(new ChunkBufferPool(kept));
}

std::unique_ptr<bcallTyp> ChunkBufferPool::acquire()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            std::unique_ptr<bcallTyp> buffer = std::move(m_free.back());
            m_free.pop_back();
            return buffer;
        }
    }
    return std::make_unique<bcallTyp>();
}

ChunkBufferPool::Buffer ChunkBufferPool::share(std::unique_ptr<bcallTyp> buffer)
{
    // The deleter holds the pool: a buffer may outlive the upload that filled it.
    return Buffer(buffer.release(), [pool = shared_from_this()](const bcallTyp *returned) { pool->giveBack(returned); });
}

void ChunkBufferPool::giveBack(const bcallTyp *buffer)
{
    // Only buffers made by acquire() come here, as non-const objects.
    std::unique_ptr<bcallTyp> owned(const_cast<bcallTyp *>(buffer));
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.size() < m_kept)
        m_free.push_back(std::move(owned));
}
