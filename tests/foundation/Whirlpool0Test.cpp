#include "foundation/Whirlpool0.h"

#include <QSet>
#include <gtest/gtest.h>

static QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The XOR of all bytes of the Whirlpool-0 digest of Input.
static char FoldedDigest(const QByteArray& input)
{
    char folded = 0;
    for (char c : TWhirlpool0::Digest(input))
        folded = static_cast<char>(folded ^ c);
    return folded;
}

// Published Whirlpool-0 vectors (the original 2000 version).
TEST(Whirlpool0, PublishedVectors)
{
    const struct {
        QByteArray message;
        const char* digest;
    } cases[] = {
        {"", "B3E1AB6EAF640A34F784593F2074416ACCD3B8E62C620175FCA0997B1BA23473"
             "39AA0D79E754C308209EA36811DFA40C1C32F1A2B9004725D987D3635165D3C8"},
        {"The quick brown fox jumps over the lazy dog",
         "4F8F5CB531E3D49A61CF417CD133792CCFA501FD8DA53EE368FED20E5FE0248C"
         "3A0B64F98A6533CEE1DA614C3A8DDEC791FF05FEE6D971D57C1348320F4EB42D"},
        {"The quick brown fox jumps over the lazy eog",
         "228FBF76B2A93469D4B25929836A12B7D7F2A0803E43DABA0C7FC38BC11C8F2A"
         "9416BBCF8AB8392EB2AB7BCB565A64AC50C26179164B26084A253CAF2E012676"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWhirlpool0::Digest(c.message).toHex(), Hex(c.digest).toHex()) << c.message.constData();
}

// Messages around the padding boundary (32 bytes left for the length) and across blocks give
// the same digest whether fed at once or byte by byte.
TEST(Whirlpool0, IncrementalUpdatesMatchOneShot)
{
    for (int length : {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 200}) {
        QByteArray message(length, '\0');
        for (int i = 0; i < length; ++i)
            message[i] = static_cast<char>(i * 7 + 1);
        TWhirlpool0 hash;
        for (char c : message)
            hash.Update(&c, 1);
        EXPECT_EQ(hash.Final(), TWhirlpool0::Digest(message)) << length;
    }
    QSet<QByteArray> digests;
    for (int length : {31, 32, 33})
        digests.insert(TWhirlpool0::Digest(QByteArray(length, 'a')));
    EXPECT_EQ(digests.size(), 3);
}

// Keys derived independently from the published definition of KDFx.
TEST(Whirlpool0, KDFxKnownAnswers)
{
    const struct {
        const char* data;
        const char* seed;
        const char* key;
    } cases[] = {
        {"6100620063", "000102030405060708090a0b0c0d0e0f",
         "a8230cebdc5d634366b66d0a614f52f3d7e9203909113840734ca2c4665bed5f"},
        // "geheim" as UTF-16LE: the key of an encrypted text
        {"670065006800650069006d00", "000102030405060708090a0b0c0d0e0f",
         "25788a4b923588e18e25b3180a60aaa3a6705c6cecde7d53741b0043fa85bdab"},
        {"50007700", "00000000000000000000000000000000",
         "8d04106d145419dbb3c51218c8f31eb7486b5a2729badf4649d36c9bf4d8cb6a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KDFxWhirlpool0(Hex(c.data), Hex(c.seed), 32, 1).toHex(), QByteArray(c.key)) << c.data;
}

// The composition of each output byte, checked against direct Whirlpool-0 computations.
TEST(Whirlpool0, KDFxFollowsItsDefinition)
{
    const QByteArray data = QByteArray::fromHex("6100620063");  // "abc" as UTF-16LE without the last byte
    const QByteArray seed = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray key = KDFxWhirlpool0(data, seed, 32, 1);
    ASSERT_EQ(key.size(), 32);

    // Byte 0: XOR of the digest of BE32(0) || BE32(1) || BE32(16) || seed || BE32(5) || data.
    EXPECT_EQ(key[0], FoldedDigest(QByteArray::fromHex("00000000"
                                                       "00000001"
                                                       "00000010") +
                                   seed + QByteArray::fromHex("00000005") + data));

    // Byte 1 hashes the byte already produced after its counter.
    EXPECT_EQ(key[1], FoldedDigest(QByteArray::fromHex("00000001") + key.left(1) +
                                   QByteArray::fromHex("00000001"
                                                       "00000010") +
                                   seed + QByteArray::fromHex("00000005") + data));

    // A shorter output is a prefix; index, seed and data each change the result.
    EXPECT_EQ(KDFxWhirlpool0(data, seed, 5, 1), key.left(5));
    EXPECT_NE(KDFxWhirlpool0(data, seed, 32, 2), key);
    EXPECT_NE(KDFxWhirlpool0(data, seed.left(15), 32, 1), key);
    EXPECT_NE(KDFxWhirlpool0(data + 'x', seed, 32, 1), key);
    EXPECT_TRUE(KDFxWhirlpool0(data, seed, 0, 1).isEmpty());
}
