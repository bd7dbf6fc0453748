/*
 * Wraps OpenSSL's Ed25519 for the ledger: a new key pair from system randomness, the public key of
 * a 32-byte seed, signing into hex and checking a hex signature, and the key file's text both
 * ways. Signing and checking share a per-thread cache of the last key built from raw bytes, so a
 * run of calls with one key builds it once. Every failure comes back as an empty value or false,
 * never as an error.
 */
#include "ledger/LedgerSignature.h"

#include <QList>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int KeySize = 32;
constexpr int SignatureSize = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The last key made from raw bytes is kept for the next signature: a save
// signs with the same key every time, and verify checks with one key.
struct KeyCache {
    QByteArray raw;
    bool isPrivate = false;
    Pkey key;
};

EVP_PKEY* cachedKey(const QByteArray& raw, bool isPrivate) {
    thread_local KeyCache cache;
    // Rebuilt when nothing is cached yet, or the bytes or their kind differ from the last call; a
    // build that fails leaves key null, so the same bytes are tried again on the next call.
    if (!cache.key || cache.raw != raw || cache.isPrivate != isPrivate) {
        // A wrong size returns null before the cache is touched, so the key cached before stays.
        if (raw.size() != KeySize)
            return nullptr;
        cache.key.reset(isPrivate ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                                 bytes(raw), size_t(raw.size()))
                                  : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                                bytes(raw), size_t(raw.size())));
        cache.raw = raw;
        cache.isPrivate = isPrivate;
    }
    return cache.key.get();
}

} // namespace

LedgerKeys NewEd25519Keys() {
    LedgerKeys keys;
    keys.seed = QByteArray(KeySize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(keys.seed.begin(), keys.seed.end());
    keys.publicKey = Ed25519PublicKey(keys.seed);
    return keys;
}

QByteArray Ed25519PublicKey(const QByteArray& seed) {
    if (seed.size() != KeySize)
        return {};
    Pkey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), size_t(seed.size())));
    QByteArray publicKey(KeySize, Qt::Uninitialized);
    size_t size = size_t(publicKey.size());
    // OpenSSL derives the public half from the private key; a size other than 32 after the call
    // also counts as failure.
    if (!key ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &size) != 1 ||
        size != KeySize)
        return {};
    return publicKey;
}

QString Ed25519Sign(const QByteArray& seed, const QByteArray& message) {
    EVP_PKEY* key = cachedKey(seed, true);
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 signs the whole message in one pass, so no digest is named at init and the one-shot
    // EVP_DigestSign is used.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return {};
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes(message), size_t(message.size())) != 1)
        return {};
    // The 64 bytes become 128 lowercase hex digits, the length Ed25519Verify requires.
    return QString::fromLatin1(signature.left(qsizetype(size)).toHex());
}

bool Ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QString& signatureHex) {
    // The length is checked before decoding; fromHex skips characters that are not hex, so a
    // 128-character text with stray ones decodes short and fails the size check below.
    if (signatureHex.size() != Ed25519SignatureHexSize)
        return false;
    const QByteArray signature = QByteArray::fromHex(signatureHex.toLatin1());
    EVP_PKEY* key = cachedKey(publicKey, false);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || signature.size() != SignatureSize ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

QByteArray KeyFileText(const LedgerKeys& keys) {
    QByteArray text;
    // The HMAC secret goes first as a bare hex line; KeysFromFileText takes the first unprefixed
    // non-empty line as that secret.
    if (!keys.hmac.isEmpty())
        text += keys.hmac.toHex() + '\n';
    if (!keys.seed.isEmpty())
        text += "ed25519 " + keys.seed.toHex() + '\n';
    return text;
}

LedgerKeys KeysFromFileText(const QByteArray& text) {
    LedgerKeys keys;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("ed25519 ")) {
            keys.seed = QByteArray::fromHex(line.mid(8).trimmed());
            keys.publicKey = Ed25519PublicKey(keys.seed);
            // A seed that gives no public key is dropped, so the keys never hold a seed without
            // its public key.
            if (keys.publicKey.isEmpty())
                keys.seed.clear();
        } else if (!line.isEmpty() && keys.hmac.isEmpty()) {
            // Only the first such line is taken, and only when it decodes to 16 bytes or more;
            // later ones are ignored.
            const QByteArray secret = QByteArray::fromHex(line);
            if (secret.size() >= 16)
                keys.hmac = secret;
        }
    }
    return keys;
}

QByteArray PublicKeyFromText(const QByteArray& text) {
    // Only the first line counts, its spaces collapsed; the key is its last word, so "<hex>" alone
    // and "ed25519 <hex>" read alike.
    const QList<QByteArray> words = text.trimmed().split('\n').value(0).simplified().split(' ');
    const QByteArray key = QByteArray::fromHex(words.last());
    return key.size() == KeySize ? key : QByteArray();
}
