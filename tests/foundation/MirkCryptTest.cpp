#include "foundation/MirkCrypt.h"
#include "platform/Exceptions.h"

#include <QList>
#include <gtest/gtest.h>
#include <ostream>

static QByteArray Salt(const char* hex)
{
    return QByteArray::fromHex(hex);
}

static QString InvalidDataOf(const QString& text, const QString& password)
{
    return MessageOf<Exception>([&] { DecryptText(text, password); });
}

// Whole encrypted texts with fixed salts, derived independently from the format's definition.
TEST(MirkCrypt, KnownEncryptedTexts)
{
    const struct {
        const char* text;
        const char* password;
        const char* salt;
        const char* encrypted;
    } cases[] = {
        // 10 plain bytes: only the 8-bit CFB tail, its register starting at the vector
        {"Hallo", "geheim", "000102030405060708090a0b0c0d0e0f",
         "AAECAwQFBgcICQoLDA0OD/2BRju+Ml9xkMUdUqozJBp/hnv77QSORwhK"},
        // exactly one whole block
        {"12345678", "Pw", "00000000000000000000000000000000",
         "AAAAAAAAAAAAAAAAAAAAAE2TFvUX22HpGFtnnrUXWbUx5o7PwJaHK5GF8AezZjO3"},
        {"x", "Passwort", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "qqqqqqqqqqqqqqqqqqqqqgRu6T/+XR8elAHP6Y36+zLDFA=="},
        // several blocks and a tail; umlauts, the euro sign and a character outside the BMP
        {"Grüße, €uro und 𝄞 — ein längerer Text über drei Blöcke", "7kqR2tnL", "f0e1d2c3b4a5968778695a4b3c2d1e0f",
         "8OHSw7Sllod4aVpLPC0eD1ytmEUTCtIyeQrStMZa+QqYn4rwFSEatFFXGBEzeaaV9iKYFq6I7BNztTgmWYgsz5yiuN2xZXAF4siNfN46"
         "Y4BARkrA6Mf084mOdS71W6hfibZWY+epdX0/YqM7DGFebUotyHKaPeMtZy9YN7KuNNJu0WQGWN66UMeyhMU5DA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncryptTextEx(U(c.text), U(c.password), Salt(c.salt)), U(c.encrypted)) << c.text;
        EXPECT_EQ(DecryptText(U(c.encrypted), U(c.password)), U(c.text)) << c.text;
    }
}

TEST(MirkCrypt, RandomSaltsGiveDifferentTextsThatBothDecrypt)
{
    const QString first = EncryptText(U("Äpfel"), U("Kennwort"));
    const QString second = EncryptText(U("Äpfel"), U("Kennwort"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 56);  // 16 + 2 x 5 + 16 bytes
    EXPECT_EQ(DecryptText(first, U("Kennwort")), U("Äpfel"));
    EXPECT_EQ(DecryptText(second, U("Kennwort")), U("Äpfel"));
}

TEST(MirkCrypt, GivenSaltMustHoldSixteenBytes)
{
    EXPECT_EQ(MessageOf<EAssertionFailed>([] { EncryptTextEx(U("a"), U("b"), QByteArray(15, 'x')); }),
              U("Length(Salt) must be 16!"));
    EXPECT_EQ(EncryptTextEx(U("a"), U("b"), QByteArray(16, 'x')), EncryptTextEx(U("a"), U("b"), QByteArray(16, 'x')));
}

TEST(MirkCrypt, WrongPasswordIsInvalidData)
{
    const QString encrypted = EncryptText(U("Geheimnis"), U("richtig"));
    EXPECT_EQ(InvalidDataOf(encrypted, U("falsch")), U("Invalid data"));
    EXPECT_EQ(InvalidDataOf(encrypted, U("Richtig")), U("Invalid data"));
    EXPECT_EQ(MessageOf<ERangeError>([&] { DecryptText(encrypted, QString()); }), U("Fehler bei Bereichsprüfung"));
    EXPECT_EQ(MessageOf<ERangeError>([&] { EncryptText(U("x"), QString()); }), U("Fehler bei Bereichsprüfung"));
}

// Every byte of the salt, of the last 16 cipher bytes and of the check value is guarded.
// A change further up only garbles the text: the check value sees the final feedback
// register alone (the last 16 cipher bytes), which the stored format cannot change.
TEST(MirkCrypt, TamperedBytes)
{
    const QString text = U("Ein Text, der länger ist als zwei Blöcke.");  // 41 units: 5 blocks + 2 bytes
    const QString encrypted = EncryptTextEx(text, U("pw"), QByteArray(16, '\x11'));
    const QByteArray record = QByteArray::fromBase64(encrypted.toLatin1());
    const int cipherLength = record.size() - 32;
    ASSERT_EQ(cipherLength, 82);

    const auto flipped = [&](int index) {
        QByteArray changed = record;
        changed[index] = static_cast<char>(changed[index] ^ 0x01);
        return QString::fromLatin1(changed.toBase64());
    };
    QList<int> guarded;
    for (int i = 0; i < 16; ++i)
        guarded << i;  // salt
    for (int i = 16 + cipherLength - 16; i < record.size(); ++i)
        guarded << i;  // the last 16 cipher bytes and the check value
    for (int index : guarded)
        EXPECT_EQ(InvalidDataOf(flipped(index), U("pw")), U("Invalid data")) << index;

    const QString garbled = DecryptText(flipped(16), U("pw"));
    EXPECT_NE(garbled, text);
    EXPECT_EQ(garbled.mid(16), text.mid(16));                 // only the first two blocks change
    EXPECT_NE(DecryptText(flipped(16 + 64), U("pw")), text);  // first bytes of the last whole block
}

TEST(MirkCrypt, DamagedRecords)
{
    const QByteArray record = QByteArray::fromBase64(EncryptTextEx(U("abc"), U("pw"), QByteArray(16, 'x')).toLatin1());
    const QByteArray odd = record.left(16) + record.mid(16, 5) + record.right(16);
    EXPECT_EQ(InvalidDataOf(QString::fromLatin1(odd.toBase64()), U("pw")), U("Invalid data"));
    // Shorter than salt and check value: the record cannot be split.
    for (const QByteArray& bytes : {record.left(31), QByteArray()})
        EXPECT_EQ(MessageOf<ERangeError>([&] { DecryptText(QString::fromLatin1(bytes.toBase64()), U("pw")); }),
                  U("Fehler bei Bereichsprüfung"))
            << bytes.size();

    for (const char* text : {"AAEC*AwQ=", "Zm9v\x01", "Grüße"})
        EXPECT_FALSE(MessageOf<EConvertError>([&] { DecryptText(U(text), U("pw")); }).isEmpty()) << text;
}

TEST(MirkCrypt, DecoderToleratesLineBreaks)
{
    const QString encrypted = EncryptText(U("Zeilen"), U("pw"));
    QString wrapped;
    for (int i = 0; i < encrypted.size(); i += 10)
        wrapped += encrypted.mid(i, 10) + U("\r\n");
    EXPECT_EQ(DecryptText(wrapped, U("pw")), U("Zeilen"));
    EXPECT_EQ(DecryptText(encrypted + U("\n"), U("pw")), U("Zeilen"));
}

TEST(MirkCrypt, EmptyTextRoundTrips)
{
    const QString encrypted = EncryptTextEx(QString(), U("geheim"), Salt("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(encrypted, U("AAECAwQFBgcICQoLDA0OD7VfSZ03k3qTTwDvplOWolQ="));
    EXPECT_EQ(DecryptText(encrypted, U("geheim")), QString());
    EXPECT_EQ(InvalidDataOf(encrypted, U("anders")), U("Invalid data"));
}

// Each hash at cost 11 takes a quarter second: one made hash serves all the checks.
TEST(MirkCrypt, MadeHashesAreBcryptAndCheckTheirPassword)
{
    const QString hash = MakePasswordHash(U("Äfin-Geheim"));
    EXPECT_EQ(hash.size(), 60);
    EXPECT_TRUE(hash.startsWith(U("$2a$")));
    EXPECT_GE(hash.mid(4, 2).toInt(), 11);
    EXPECT_EQ(hash.at(6), u'$');

    QString error = U("alt");
    // The password is compared in its NFKC form: decomposed umlaut and the "fi" ligature.
    EXPECT_TRUE(CheckPasswordHash(U("A\u0308\uFB01n-Geheim"), hash, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(CheckPasswordHash(U("äfin-Geheim"), hash, error));
    EXPECT_TRUE(error.isEmpty());
}

TEST(MirkCrypt, CheckPasswordHashAcceptsOnlyBcryptShapes)
{
    // Published bcrypt vector at cost 5; for ASCII passwords the three versions agree.
    const QString tail = U("$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");
    QString error;
    for (const char* version : {"$2a", "$2b", "$2y"}) {
        EXPECT_TRUE(CheckPasswordHash(U("U*U"), U(version) + tail, error)) << version;
        EXPECT_TRUE(error.isEmpty());
        EXPECT_FALSE(CheckPasswordHash(U("U*V"), U(version) + tail, error)) << version;
    }

    const char* refused[] = {
        "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // other bcrypt version
        "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe",   // one character short
        "$2a$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // cost below 4
        "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW\n",
        // valid SHA-512, MD5 and DES crypt strings of the same password, which libxcrypt would accept
        "$6$salt$NHp.XRVPAH/NM0bUdfiy5/fsNSRHTp2rzsEVlOb5Q4Rh7LA/y1Xr1CYlpAvs2PQirqUXltCtx6bpy6uJlIqwB.",
        "$1$salt$PO1.V1FGUM0xX8wYGMTqm0",
        "abCY/CHNnliwA",
        "Klartext",
    };
    for (const char* hash : refused) {
        error.clear();
        EXPECT_FALSE(CheckPasswordHash(U("U*U"), U(hash), error)) << hash;
        EXPECT_FALSE(error.isEmpty()) << hash;
    }

    EXPECT_TRUE(CheckPasswordHash(QString(), QString(), error));
    EXPECT_FALSE(CheckPasswordHash(U("x"), QString(), error));
    EXPECT_TRUE(error.isEmpty());
}
