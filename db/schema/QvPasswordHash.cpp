/*
 * Creates, checks and judges login password hashes. New hashes are Argon2id texts from libsodium,
 * and older hashes are PBKDF2-HMAC-SHA256 from QPasswordDigestor, stored as hex with a hex salt.
 * verify and needsUpgrade tell the two kinds apart by the Argon2id prefix of the hash. libsodium
 * is initialised lazily before each Argon2id call.
 */
#include "schema/QvPasswordHash.h"

#include "connection/QvDbConnection.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <sodium.h>

namespace qvdb {

namespace {

constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

void initSodium()
{
    // sodium_init runs once per process; if it failed, every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("密码散列库无法初始化"));
}

unsigned long long opsLimit(HashCost cost)
{
    // Minimum cost uses libsodium's smallest limits for both passes and memory.
    return cost == HashCost::Standard ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
}

size_t memLimit(HashCost cost)
{
    return cost == HashCost::Standard ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
}

QByteArray derivePbkdf2(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, KeyBytes);
}

// Every byte is compared without stopping early, so the time taken depends only on the length.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The pass count written in an Argon2id text ("…,t=2,…").
int passesOf(const QByteArray& encoded)
{
    // Finds ",t=" and reads up to the next comma, or to the end; a text without ",t=" gives 0.
    const qsizetype at = encoded.indexOf(",t=");
    if (at < 0)
        return 0;
    const qsizetype end = encoded.indexOf(',', at + 3);
    return encoded.mid(at + 3, end < 0 ? -1 : end - at - 3).toInt();
}

} // namespace

PasswordHash PasswordHash::create(const QString& password, HashCost cost)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(encoded, utf8.constData(), static_cast<unsigned long long>(utf8.size()), opsLimit(cost),
                              memLimit(cost), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw DbError(QStringLiteral("计算密码散列失败: 内存不足"));
    // libsodium ends the encoded text with a NUL, so the QByteArray stops there.
    const QByteArray hash(encoded);
    // Argon2id keeps its salt inside the hash text, so the salt column stays empty and the
    // iteration column holds the passes.
    return {QByteArray(), hash, passesOf(hash)};
}

PasswordHash PasswordHash::createPbkdf2(const QString& password, int iterations)
{
    // 16 bytes from the system generator, stored as hex together with the 32-byte key.
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return {salt.toHex(), derivePbkdf2(password, salt, iterations).toHex(), iterations};
}

namespace {
QString columnText(const QByteArray& bytes)
{
    const QString text = QString::fromLatin1(bytes);
    // An empty hash or salt becomes "" rather than a null QString, so the column is written as
    // empty, not NULL.
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

QString PasswordHash::saltColumn() const
{
    return columnText(salt);
}

QString PasswordHash::hashColumn() const
{
    return columnText(hash);
}

bool PasswordHash::isArgon2id() const
{
    return hash.startsWith(crypto_pwhash_argon2id_STRPREFIX);
}

bool PasswordHash::verify(const QString& password) const
{
    if (isArgon2id()) {
        // A text too long to fit libsodium's encoded buffer is refused before it is passed on as a
        // C string.
        if (hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
            return false;
        initSodium();
        const QByteArray utf8 = password.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size()))
            == 0;
    }
    if (iterations <= 0 || salt.isEmpty() || hash.isEmpty())
        return false;
    // The salt is decoded from hex, and the derived key is compared as hex against the stored hex.
    return equalInConstantTime(derivePbkdf2(password, QByteArray::fromHex(salt), iterations).toHex(), hash);
}

bool PasswordHash::needsUpgrade() const
{
    // A PBKDF2 hash, or an Argon2id text of impossible length, always needs upgrading.
    if (!isArgon2id() || hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return true;
    initSodium();
    // Nonzero when the hash's limits differ from Standard, e.g. one made at Minimum cost.
    return crypto_pwhash_str_needs_rehash(hash.constData(), opsLimit(HashCost::Standard), memLimit(HashCost::Standard))
        != 0;
}

} // namespace qvdb
