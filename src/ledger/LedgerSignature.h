#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The keys that sign ledger entries. New ledgers are signed with Ed25519
// (OpenSSL), so anyone with the public key can check them without being able
// to write them; older ledgers were chained with HMAC-SHA-256 under a secret,
// and a station holding both keeps those entries checkable.
struct LedgerKeys {
    QByteArray hmac;      // the older keyed hash's secret; empty when none
    QByteArray seed;      // the Ed25519 private key (32 bytes); empty when none
    QByteArray publicKey; // the Ed25519 public key (32 bytes)
    // On a server site whose stations each sign with their own key: the
    // public keys the database's owner registered, by station name. An entry
    // of a station named here is checked with that key, any other with
    // publicKey.
    QHash<QString, QByteArray> stationKeys;
    bool isEmpty() const { return hmac.isEmpty() && seed.isEmpty() && publicKey.isEmpty(); }
    const QByteArray& publicKeyOf(const QString& station) const {
        const auto found = stationKeys.constFind(station);
        return found == stationKeys.constEnd() ? publicKey : *found;
    }
};

// An Ed25519 signature is 64 bytes (128 hex digits), an HMAC 32 (64). An
// Ed25519 entry's Mac is the SHA-256 of its content and the previous Mac (64
// hex digits) followed by the signature of that hash: the hashes chain every
// entry to the one before, so checking them all and the last signature
// proves the whole chain.
constexpr int Ed25519SignatureHexSize = 128;
constexpr int Ed25519MacHexSize = 64 + Ed25519SignatureHexSize;

// A new private key; its public key goes with it.
LedgerKeys NewEd25519Keys();
// The public key of a private one; empty when the seed is no key.
QByteArray Ed25519PublicKey(const QByteArray& seed);
// The signature of message, as hex; empty when the seed is no key.
QString Ed25519Sign(const QByteArray& seed, const QByteArray& message);
bool Ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QString& signatureHex);

// The key file's text: "ed25519 <hex>" for the private key, a line of hex
// alone for an older HMAC secret.
QByteArray KeyFileText(const LedgerKeys& keys);
LedgerKeys KeysFromFileText(const QByteArray& text);
// A public key file: the hex of the key on its first line (what "brevan
// ledger public-key" prints). Empty when it holds none.
QByteArray PublicKeyFromText(const QByteArray& text);
