#pragma once
// Cryptography the update module needs, over OpenSSL's libcrypto:
//  - AES-256 in ECB mode without padding (the caller pads), for the client
//    data the update server expects;
//  - Ed25519 signatures over raw 32-byte public keys, which stand in for a
//    check of the downloaded program's code signature. Signing and key
//    generation serve the maker's tools and the tests.

#include <QByteArray>

class TAESECB {
public:
    // A 32-byte key; any other length raises Exception.
    explicit TAESECB(const QByteArray &AKey);

    // The data must be a whole number of 16-byte blocks; otherwise Exception.
    QByteArray Encrypt(const QByteArray &AData) const;
    QByteArray Decrypt(const QByteArray &AData) const;

private:
    QByteArray Run(const QByteArray &AData, bool AEncrypt) const;
    QByteArray FKey;
};

constexpr int OsEd25519PublicKeySize = 32;
constexpr int OsEd25519SignatureSize = 64;

// True when ASignature (64 bytes) is a valid signature of AMessage under the
// raw public key (32 bytes). Wrong sizes give false; never raises.
bool OsEd25519Verify(const QByteArray &APublicKey, const QByteArray &AMessage, const QByteArray &ASignature);

struct TOsEd25519KeyPair {
    QByteArray PrivateKeyPem; // PKCS #8 PEM
    QByteArray PublicKey;     // raw 32 bytes
};

// A new key pair. Raises Exception when the library fails.
TOsEd25519KeyPair OsEd25519Generate();

// The signature of AMessage with a PEM private key; its raw public key goes
// to APublicKey when given. Raises Exception for a key that is not Ed25519.
QByteArray OsEd25519Sign(const QByteArray &APrivateKeyPem, const QByteArray &AMessage,
                         QByteArray *APublicKey = nullptr);
