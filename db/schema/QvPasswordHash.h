// Login passwords are kept as PBKDF2-HMAC-SHA256 hashes with a random salt
// per user and a stored iteration count; the password itself is never kept.
#pragma once

#include <QByteArray>
#include <QString>

namespace qvdb {

struct PasswordHash {
    QByteArray salt;      // hex
    QByteArray hash;      // hex
    int iterations = 0;

    static constexpr int DefaultIterations = 120000;

    // A new hash of `password` under a fresh random salt.
    static PasswordHash create(const QString& password, int iterations = DefaultIterations);
    // Whether `password` gives this hash; compares in constant time.
    bool verify(const QString& password) const;
};

} // namespace qvdb
