// The writers of one SQLite file take turns in the order they asked.
//
// SQLite lets a waiting writer retry now and then while it sleeps; a process
// that commits and begins again at once (a cashier's workstation drawing bill
// numbers in a loop) gets the lock back nearly every time, and a save of
// another workstation waits until its busy timeout runs out.  Before BEGIN
// IMMEDIATE every writer therefore takes a ticket from a small file beside
// the database ("<file>-writers") and waits until the holder of the ticket
// before its own has finished.
//
// The file holds the next ticket (8 bytes) and one lock byte per ticket slot.
// A ticket holder keeps its slot locked from taking the ticket until its
// transaction ends; its successor waits for that lock.  The locks are Linux
// open-file-description locks: they belong to one connection (not to the
// process, so connections in threads queue too) and the kernel drops them
// when a process ends, so a crashed workstation never blocks the queue.  The
// queue only orders writers: SQLite's own lock still keeps them apart.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qvdb {

class WriterQueue {
public:
    // Opens (or creates) the queue file of the SQLite database at
    // `databasePath`.  Throws DbError when it cannot.
    explicit WriterQueue(const QString& databasePath);
    ~WriterQueue();
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    static QString queueFileOf(const QString& databasePath);

    // Takes a ticket and waits until every writer that took one before has
    // finished.  Throws DbError when the writer before has not finished
    // within `timeoutMs` (its ticket is given up then).
    void enter(int timeoutMs);
    // Lets the next writer go; nothing when this writer has no ticket.
    void leave();

private:
    std::uint64_t takeTicket();
    bool waitForPredecessor(std::uint64_t ticket, int timeoutMs);

    int m_fd = -1;
    QString m_path;
    std::optional<std::uint64_t> m_ticket;
};

} // namespace qvdb
