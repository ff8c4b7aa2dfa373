/*
 * Checks AES-256 in ECB mode against a published vector, and Ed25519 by signing with a generated
 * key pair and verifying. Wrong sizes throw in the cipher but only fail the verification of a
 * signature.
 */
#include "OsCrypto.h"

#include "RtlExceptions.h"

#include <gtest/gtest.h>

// FIPS-197, appendix C.3: AES-256 of one block.
TEST(OsCrypto, AesEcbKnownAnswer)
{
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray cipher = QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
    const TAESECB aes(key);
    // Two equal blocks give two equal cipher blocks: no chaining, no padding.
    EXPECT_EQ(aes.Encrypt(plain + plain), cipher + cipher);
    EXPECT_EQ(aes.Decrypt(cipher), plain);
    // The input must be whole 16-byte blocks, and the key 32 bytes: a 16-byte one is refused, not
    // used as AES-128.
    EXPECT_THROW(aes.Encrypt(plain.left(15)), Exception);
    EXPECT_THROW(TAESECB(key.left(16)), Exception);
}

TEST(OsCrypto, Ed25519SignAndVerify)
{
    const TOsEd25519KeyPair pair = OsEd25519Generate();
    ASSERT_EQ(pair.PublicKey.size(), OsEd25519PublicKeySize);
    // Signing also hands back the public key belonging to the private one.
    QByteArray publicKey;
    const QByteArray message("bdsotex-update 1\n");
    const QByteArray signature = OsEd25519Sign(pair.PrivateKeyPem, message, &publicKey);
    EXPECT_EQ(publicKey, pair.PublicKey);
    EXPECT_TRUE(OsEd25519Verify(pair.PublicKey, message, signature));

    QByteArray changed = message;
    changed[0] = 'B';
    EXPECT_FALSE(OsEd25519Verify(pair.PublicKey, changed, signature));
    EXPECT_FALSE(OsEd25519Verify(OsEd25519Generate().PublicKey, message, signature));
    // One byte short of the 64 of a signature, then of the 32 of a key.
    EXPECT_FALSE(OsEd25519Verify(pair.PublicKey, message, signature.left(63)));
    EXPECT_FALSE(OsEd25519Verify(pair.PublicKey.left(31), message, signature));
    EXPECT_THROW(OsEd25519Sign("not a key", message), Exception);
}
