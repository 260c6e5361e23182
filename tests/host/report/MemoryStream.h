// An IQVStream over bytes in memory: what the module's stream adapter hands
// the report engine.
#pragma once

#include <QvQt.h>

#include <QByteArray>

#include <cstring>

namespace qvreporttest {

// A read-only IQVStream over a byte array. Read and Seek share one position; Write, SetSize and
// most other members answer E_NOTIMPL, and Commit succeeds.
class MemoryStream : public QvInterfacedObject<IQVStream> {
public:
    explicit MemoryStream(QByteArray bytes) : QvInterfacedObject({IID_IUnknown, IID_IQVStream}), m_bytes(std::move(bytes)) {}

    // Starts at the end, as a stream just written does.
    static QvPtr<IQVStream> written(const QByteArray& bytes)
    {
        // The position starts at the end, so a reader must Seek back to 0 first; a Read at the end
        // copies nothing and returns S_FALSE.
        auto* stream = new MemoryStream(bytes);
        stream->m_position = bytes.size();
        return QvPtr<IQVStream>::adopt(stream);
    }

    HRESULT QV_STDCALL Read(void* buffer, uint32_t count, uint32_t* done) override
    {
        // Copies at most the bytes left after the position. Asking for more than remain gives a
        // short read, reported as S_FALSE.
        const qsizetype n = std::min<qsizetype>(count, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        if (done)
            *done = static_cast<uint32_t>(n);
        return n < static_cast<qsizetype>(count) ? S_FALSE : S_OK;
    }
    HRESULT QV_STDCALL Write(const void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Seek(int64_t offset, uint32_t origin, uint64_t* position) override
    {
        // Origin 0 is the start, 1 the current position, and any other value the end. The target
        // is clamped to [0, size], so seeking outside the data stops at a bound instead of
        // failing.
        const qsizetype base = origin == 0 ? 0 : origin == 1 ? m_position : m_bytes.size();
        m_position = std::clamp<qsizetype>(base + offset, 0, m_bytes.size());
        if (position)
            *position = static_cast<uint64_t>(m_position);
        return S_OK;
    }
    HRESULT QV_STDCALL SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL CopyTo(IQVStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    // Succeeds as a no-op, since nothing is buffered.
    HRESULT QV_STDCALL Commit(uint32_t) override { return S_OK; }
    HRESULT QV_STDCALL Revert() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL LockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL UnlockRegion(uint64_t, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Stat(void*, uint32_t) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Clone(IQVStream**) override { return E_NOTIMPL; }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
};

} // namespace qvreporttest
