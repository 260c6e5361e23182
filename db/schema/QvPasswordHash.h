// Login passwords are kept as Argon2id hashes (libsodium's encoded text,
// which carries its own random salt and cost); the password itself is never
// kept.  Hashes of earlier versions, PBKDF2-HMAC-SHA256 with a per-user salt
// and iteration count, still verify and are replaced at the next successful
// login (needsUpgrade).
#pragma once

#include <QByteArray>
#include <QString>

namespace qvdb {

// What a new hash costs.
enum class HashCost {
    Standard,  // libsodium's interactive limits, the least fit for a login
    Minimum,   // libsodium's minimum: test fixtures only; upgraded at the next login
};

struct PasswordHash {
    // The three SysUser columns PwdSalt, PwdHash, PwdIterations:
    QByteArray salt;      // PBKDF2: hex salt; Argon2id: empty (the salt is inside `hash`)
    QByteArray hash;      // PBKDF2: hex; Argon2id: "$argon2id$v=19$m=…,t=…,p=…$salt$key"
    int iterations = 0;   // PBKDF2: iteration count; Argon2id: passes

    // The PBKDF2 iteration count of earlier versions.
    static constexpr int Pbkdf2Iterations = 120000;

    // A new Argon2id hash of `password`; throws DbError when the memory it
    // needs cannot be had.
    static PasswordHash create(const QString& password, HashCost cost = HashCost::Standard);
    // A PBKDF2 hash as earlier versions made them (upgrade tests, benchmark).
    static PasswordHash createPbkdf2(const QString& password, int iterations = Pbkdf2Iterations);

    // The texts of the columns PwdSalt and PwdHash: empty, never NULL, when
    // there is none (the salt of an Argon2id hash).
    QString saltColumn() const;
    QString hashColumn() const;

    bool isArgon2id() const;
    // Whether `password` gives this hash (in constant time for PBKDF2;
    // libsodium's own check for Argon2id).  A malformed hash never verifies.
    bool verify(const QString& password) const;
    // PBKDF2, or Argon2id below the standard cost.
    bool needsUpgrade() const;
};

} // namespace qvdb
