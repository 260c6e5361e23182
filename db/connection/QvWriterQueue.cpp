#include "connection/QvWriterQueue.h"

#include "connection/QvDbConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace qvdb {

namespace {

constexpr off_t CounterOffset = 0;
constexpr off_t CounterSize = sizeof(std::uint64_t);
constexpr off_t SlotOffset = CounterSize;
// More writers than slots waiting at once would make a newcomer wait for the
// slot of the ticket SlotCount before its own: later, never wrong.
constexpr std::uint64_t SlotCount = 4096;

off_t slotOf(std::uint64_t ticket) { return SlotOffset + static_cast<off_t>(ticket % SlotCount); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Write-locks one byte range of the queue file; with `wait` until it is
// free, otherwise false when another connection holds it.
bool lockRange(int fd, off_t start, off_t length, bool wait)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (!wait && (errno == EAGAIN || errno == EACCES))
            return false;
        throw DbError(QStringLiteral("写入队列加锁失败: %1").arg(systemError()));
    }
}

void unlockRange(int fd, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

} // namespace

QString WriterQueue::queueFileOf(const QString& databasePath) { return databasePath + QStringLiteral("-writers"); }

WriterQueue::WriterQueue(const QString& databasePath) : m_path(queueFileOf(databasePath))
{
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw DbError(QStringLiteral("无法打开数据库的写入队列文件[%1]: %2").arg(m_path, systemError()));
}

WriterQueue::~WriterQueue()
{
    leave();
    ::close(m_fd);
}

std::uint64_t WriterQueue::takeTicket()
{
    lockRange(m_fd, CounterOffset, CounterSize, true);
    struct CounterUnlock {
        int fd;
        ~CounterUnlock() { unlockRange(fd, CounterOffset, CounterSize); }
    } unlock{m_fd};
    std::uint64_t ticket = 0;
    if (::pread(m_fd, &ticket, sizeof ticket, CounterOffset) != static_cast<ssize_t>(sizeof ticket))
        ticket = 0;  // a new file
    const std::uint64_t next = ticket + 1;
    if (::pwrite(m_fd, &next, sizeof next, CounterOffset) != static_cast<ssize_t>(sizeof next))
        throw DbError(QStringLiteral("无法写入数据库的写入队列文件[%1]: %2").arg(m_path, systemError()));
    // Locked before the counter is let go, so the successor always finds it.
    lockRange(m_fd, slotOf(ticket), 1, true);
    return ticket;
}

// The predecessor holds its slot until its transaction ends.  A blocking
// lock cannot give up after a time, so the wait polls: a few yields first
// (the usual wait is one short transaction), then sleeps growing to 1 ms.
bool WriterQueue::waitForPredecessor(std::uint64_t ticket, int timeoutMs)
{
    using namespace std::chrono;
    const off_t slot = slotOf(ticket - 1);
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    microseconds pause(20);
    for (int attempt = 0;; ++attempt) {
        if (lockRange(m_fd, slot, 1, false)) {
            unlockRange(m_fd, slot, 1);
            return true;
        }
        if (steady_clock::now() >= deadline)
            return false;
        if (attempt < 20) {
            sched_yield();
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, microseconds(1000));
        }
    }
}

void WriterQueue::enter(int timeoutMs)
{
    if (m_ticket)
        return;
    const std::uint64_t ticket = takeTicket();
    m_ticket = ticket;
    if (ticket > 0 && !waitForPredecessor(ticket, timeoutMs)) {
        leave();
        throw DbError(QStringLiteral("等待其他工作站写入数据库超过%1秒，请稍后再试").arg(timeoutMs / 1000));
    }
}

void WriterQueue::leave()
{
    if (!m_ticket)
        return;
    unlockRange(m_fd, slotOf(*m_ticket), 1);
    m_ticket.reset();
}

} // namespace qvdb
