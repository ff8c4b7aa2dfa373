// AES-256 in ECB mode for the update server's client data and Ed25519
// signatures for downloaded programs, over OpenSSL's libcrypto.

#include "OsCrypto.h"

#include "RtlExceptions.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// AES and Ed25519 work is done through OpenSSL's EVP calls, with the library objects made along
// the way held in unique_ptrs, so that they are freed on a return and on a throw alike. Encrypt
// and Decrypt share Run and differ only in its direction flag. Public keys travel as raw bytes and
// private keys as PEM text, which passes through memory BIOs. Verification answers a failure with
// false; the other operations throw Exception.
struct TCipherFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct TKeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct TMdFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct TBioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

const unsigned char *Bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

// size goes in as the capacity of the buffer and comes back as the length written, so both the
// call and the length have to agree before the key is returned.
QByteArray RawPublicKey(EVP_PKEY *key)
{
    QByteArray out(OsEd25519PublicKeySize, '\0');
    size_t size = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &size) != 1
        || size != size_t(OsEd25519PublicKeySize))
        throw Exception(QStringLiteral("Cannot read the Ed25519 public key"));
    return out;
}

} // namespace

TAESECB::TAESECB(const QByteArray &AKey) : FKey(AKey)
{
    if (FKey.size() != 32)
        throw Exception(QStringLiteral("AES-256 needs a key of 32 bytes"));
}

QByteArray TAESECB::Encrypt(const QByteArray &AData) const
{
    return Run(AData, true);
}

QByteArray TAESECB::Decrypt(const QByteArray &AData) const
{
    return Run(AData, false);
}

QByteArray TAESECB::Run(const QByteArray &AData, bool AEncrypt) const
{
    // Padding is off, so the library could not finish a partial block: 32 bytes pass, 20 throw
    // here.
    if (AData.size() % 16 != 0)
        throw Exception(QStringLiteral("AES-ECB data must be a whole number of 16-byte blocks"));
    std::unique_ptr<EVP_CIPHER_CTX, TCipherFree> ctx(EVP_CIPHER_CTX_new());
    // One block of slack for the library's output, cut off again at the end.
    QByteArray out(AData.size() + 16, '\0');
    int written = 0;
    int last = 0;
    // Padding has to go off after the init and before any data. Left on, encryption would append a
    // block and decryption would try to strip padding that the caller never asked for.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, Bytes(FKey), nullptr, AEncrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written, Bytes(AData),
                            int(AData.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &last) != 1)
        throw Exception(QStringLiteral("AES computation failed"));
    // 48 bytes in give written + last = 48, so the result is as long as the input.
    out.truncate(written + last);
    return out;
}

bool OsEd25519Verify(const QByteArray &APublicKey, const QByteArray &AMessage, const QByteArray &ASignature)
{
    if (APublicKey.size() != OsEd25519PublicKeySize || ASignature.size() != OsEd25519SignatureSize)
        return false;
    TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(APublicKey), size_t(APublicKey.size())));
    std::unique_ptr<EVP_MD_CTX, TMdFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; the message then goes through in a
    // single call.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result can be 0 for a mismatch or negative for an error, so only 1 counts as valid.
    return EVP_DigestVerify(ctx.get(), Bytes(ASignature), size_t(ASignature.size()), Bytes(AMessage),
                            size_t(AMessage.size()))
           == 1;
}

TOsEd25519KeyPair OsEd25519Generate()
{
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Exception(QStringLiteral("Cannot make an Ed25519 key"));
    char *data = nullptr;
    // data points into the BIO's own memory, so it is copied while bio is still alive.
    const long size = BIO_get_mem_data(bio.get(), &data);
    TOsEd25519KeyPair pair;
    pair.PrivateKeyPem = QByteArray(data, qsizetype(size));
    pair.PublicKey = RawPublicKey(key.get());
    return pair;
}

QByteArray OsEd25519Sign(const QByteArray &APrivateKeyPem, const QByteArray &AMessage, QByteArray *APublicKey)
{
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(APrivateKeyPem.constData(), int(APrivateKeyPem.size())));
    TKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can hold other kinds of key, such as RSA, which parse without error; hence the check of
    // the type.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw Exception(QStringLiteral("The private key is not an Ed25519 key in PEM form"));
    std::unique_ptr<EVP_MD_CTX, TMdFree> ctx(EVP_MD_CTX_new());
    QByteArray signature(OsEd25519SignatureSize, '\0');
    size_t size = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size, Bytes(AMessage),
                          size_t(AMessage.size()))
               != 1
        || size != size_t(OsEd25519SignatureSize))
        throw Exception(QStringLiteral("Ed25519 signing failed"));
    // Reached only after signing succeeded, so a throw leaves the caller's value as it was.
    if (APublicKey)
        *APublicKey = RawPublicKey(key.get());
    return signature;
}
