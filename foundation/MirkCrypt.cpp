#include "foundation/MirkCrypt.h"

#include "foundation/Whirlpool0.h"
#include "platform/Exceptions.h"
#include "platform/TextEncoding.h"

#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

constexpr int SaltSize = 16;
constexpr int BlockSize = 16;
constexpr int KeySize = 32;
constexpr int BcryptCost = 11;

// Overwrites a byte string before it is released.
struct TWipe {
    QByteArray& Bytes;
    ~TWipe()
    {
        if (!Bytes.isEmpty())
            OPENSSL_cleanse(Bytes.data(), static_cast<std::size_t>(Bytes.size()));
    }
};

[[noreturn]] void RaiseInvalidData()
{
    throw Exception(QStringLiteral("Invalid data"));
}

// AES-256 single-block operations; the modes are built on top by hand.
class TAes256 {
public:
    explicit TAes256(const QByteArray& key) : FEncrypt(EVP_CIPHER_CTX_new()), FDecrypt(EVP_CIPHER_CTX_new())
    {
        const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
        if (!FEncrypt || !FDecrypt || key.size() != KeySize ||
            EVP_EncryptInit_ex(FEncrypt, EVP_aes_256_ecb(), nullptr, k, nullptr) != 1 ||
            EVP_DecryptInit_ex(FDecrypt, EVP_aes_256_ecb(), nullptr, k, nullptr) != 1) {
            Free();
            throw Exception(QStringLiteral("AES-256 ist nicht verfügbar."));
        }
        EVP_CIPHER_CTX_set_padding(FEncrypt, 0);
        EVP_CIPHER_CTX_set_padding(FDecrypt, 0);
    }
    ~TAes256() { Free(); }
    TAes256(const TAes256&) = delete;
    TAes256& operator=(const TAes256&) = delete;

    void Encrypt(const unsigned char* in, unsigned char* out) { Run(FEncrypt, in, out); }
    void Decrypt(const unsigned char* in, unsigned char* out) { Run(FDecrypt, in, out); }

private:
    static void Run(EVP_CIPHER_CTX* ctx, const unsigned char* in, unsigned char* out)
    {
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in, BlockSize) != 1 || written != BlockSize)
            throw Exception(QStringLiteral("AES-256 ist fehlgeschlagen."));
    }
    void Free()
    {
        EVP_CIPHER_CTX_free(FEncrypt);  // also clears the key schedule
        EVP_CIPHER_CTX_free(FDecrypt);
        FEncrypt = FDecrypt = nullptr;
    }

    EVP_CIPHER_CTX* FEncrypt;
    EVP_CIPHER_CTX* FDecrypt;
};

// The "CBCx" mode with its feedback register and check value (see the header).
class TCbcxCipher {
public:
    explicit TCbcxCipher(const QByteArray& key) : FAes(key)
    {
        unsigned char filler[BlockSize];
        std::memset(filler, 0xFF, sizeof filler);
        FAes.Encrypt(filler, FFeedback);
    }
    ~TCbcxCipher()
    {
        OPENSSL_cleanse(FFeedback, sizeof FFeedback);
        OPENSSL_cleanse(FBuffer, sizeof FBuffer);
    }

    QByteArray Encode(const QByteArray& plain) { return Run(plain, false); }
    QByteArray Decode(const QByteArray& cipher) { return Run(cipher, true); }

    QByteArray CalcMAC()
    {
        FAes.Encrypt(FFeedback, FBuffer);
        return QByteArray(reinterpret_cast<const char*>(FBuffer), BlockSize);
    }

private:
    // Both directions: the feedback register always takes the cipher bytes, which are the
    // input when decoding and the output when encoding.
    QByteArray Run(const QByteArray& input, bool decode)
    {
        QByteArray out(input.size(), '\0');
        const auto* s = reinterpret_cast<const unsigned char*>(input.constData());
        auto* d = reinterpret_cast<unsigned char*>(out.data());
        const unsigned char* cipher = decode ? s : d;
        const qsizetype n = input.size();
        qsizetype i = 0;
        for (; i + BlockSize <= n; i += BlockSize) {
            if (decode)
                FAes.Decrypt(s + i, d + i);
            else
                std::memcpy(d + i, s + i, BlockSize);
            for (int j = 0; j < BlockSize; ++j)
                d[i + j] ^= FFeedback[j];
            if (!decode)
                FAes.Encrypt(d + i, d + i);
            std::memcpy(FFeedback, cipher + i, BlockSize);
        }
        for (; i < n; ++i) {
            d[i] = s[i] ^ NextCfb8Byte();
            FFeedback[BlockSize - 1] = cipher[i];
        }
        return out;
    }

    // 8-bit CFB: the key stream byte is the first byte of the encrypted register, which then
    // shifts left by one byte; the caller puts the cipher byte into its last place.
    unsigned char NextCfb8Byte()
    {
        FAes.Encrypt(FFeedback, FBuffer);
        std::memmove(FFeedback, FFeedback + 1, BlockSize - 1);
        return FBuffer[0];
    }

    TAes256 FAes;
    unsigned char FFeedback[BlockSize];
    unsigned char FBuffer[BlockSize];
};

QByteArray DeriveKey(const QString& password, const QByteArray& salt)
{
    // The cipher library's key derivation reads the first password byte unchecked.
    if (password.isEmpty())
        RaiseRangeError();
    QByteArray passwordBytes = TEncoding::Unicode()->GetBytes(password);
    TWipe wipePassword{passwordBytes};
    return KDFxWhirlpool0(passwordBytes, salt, KeySize, 1);
}

// Standard Base64; line breaks and blanks between the characters are ignored.
QByteArray DecodeBase64(const QString& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t')
            continue;
        if (c.unicode() > 0x7F)
            throw EConvertError(QStringLiteral("Ungültiges Base64-Format"));
        compact.append(static_cast<char>(c.unicode()));
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EConvertError(QStringLiteral("Ungültiges Base64-Format"));
    return *decoded;
}

// Bytes from the cipher library's random generator.
void RandomBytes(void* bytes, int size)
{
    if (RAND_bytes(static_cast<unsigned char*>(bytes), size) != 1)
        throw Exception(QStringLiteral("Der Zufallszahlengenerator ist nicht verfügbar."));
}

// libxcrypt's hash of the password under a bcrypt setting or hash; empty when it refuses
// the setting. The password is taken as UTF-8 of its NFKC form, as the bcrypt unit of
// earlier versions did.
QByteArray Bcrypt(const QString& password, const char* setting)
{
    QByteArray phrase = password.normalized(QString::NormalizationForm_KC).toUtf8();
    TWipe wipePhrase{phrase};
    auto data = std::make_unique<crypt_data>();
    const char* hashed = crypt_r(phrase.constData(), setting, data.get());
    const QByteArray result = hashed && hashed[0] != '*' ? QByteArray(hashed) : QByteArray();
    OPENSSL_cleanse(data.get(), sizeof(crypt_data));
    return result;
}

}  // namespace

QString EncryptText(const QString& text, const QString& password)
{
    return EncryptTextEx(text, password);
}

QString EncryptTextEx(const QString& text, const QString& password, const QByteArray& salt)
{
    QByteArray useSalt = salt;
    TWipe wipeSalt{useSalt};
    if (useSalt.isEmpty()) {
        useSalt.resize(SaltSize);
        RandomBytes(useSalt.data(), SaltSize);
    }
    MirkAssert(useSalt.size() == SaltSize, QStringLiteral("Length(Salt) must be 16!"));

    QByteArray key = DeriveKey(password, useSalt);
    TWipe wipeKey{key};
    QByteArray plain = TEncoding::Unicode()->GetBytes(text);
    TWipe wipePlain{plain};

    TCbcxCipher cipher(key);
    QByteArray encoded = cipher.Encode(plain);
    TWipe wipeEncoded{encoded};
    QByteArray record = useSalt + encoded + cipher.CalcMAC();
    TWipe wipeRecord{record};
    return QString::fromLatin1(record.toBase64());
}

QString DecryptText(const QString& text, const QString& password)
{
    QByteArray record = DecodeBase64(text);
    TWipe wipeRecord{record};
    // An encrypted empty text is exactly salt + check value; anything shorter cannot be
    // split into its parts, and an odd cipher part cannot come from encryption.
    const qsizetype cipherLength = record.size() - SaltSize - BlockSize;
    if (cipherLength < 0)
        RaiseRangeError();
    if (cipherLength % 2 != 0)
        RaiseInvalidData();

    const QByteArray salt = record.left(SaltSize);
    QByteArray key = DeriveKey(password, salt);
    TWipe wipeKey{key};

    TCbcxCipher cipher(key);
    QByteArray plain = cipher.Decode(record.mid(SaltSize, cipherLength));
    TWipe wipePlain{plain};
    const QByteArray mac = cipher.CalcMAC();
    if (CRYPTO_memcmp(mac.constData(), record.constData() + SaltSize + cipherLength, BlockSize) != 0)
        RaiseInvalidData();
    return TEncoding::Unicode()->GetString(plain);
}

QString MakePasswordHash(const QString& password)
{
    unsigned char random[16];
    RandomBytes(random, sizeof random);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    const char* made = crypt_gensalt_rn("$2a$", BcryptCost, reinterpret_cast<const char*>(random), sizeof random,
                                        setting, sizeof setting);
    OPENSSL_cleanse(random, sizeof random);
    const QByteArray hashed = made ? Bcrypt(password, setting) : QByteArray();
    if (hashed.isEmpty())
        throw Exception(QStringLiteral("Der Passwort-Hash kann nicht erzeugt werden."));
    return QString::fromLatin1(hashed);
}

bool CheckPasswordHash(const QString& password, const QString& hash, QString& errorText)
{
    errorText.clear();
    if (hash.isEmpty())
        return password.isEmpty();

    // libxcrypt would also take DES, MD5 or SHA settings: only bcrypt strings reach it.
    static const QRegularExpression shape(QStringLiteral("^\\$2[aby]\\$(\\d\\d)\\$[./A-Za-z0-9]{53}\\z"));
    const QRegularExpressionMatch match = shape.match(hash);
    if (!match.hasMatch()) {
        errorText = QStringLiteral("Ungültiger bcrypt-Hash");
        return false;
    }
    const int cost = match.captured(1).toInt();
    if (cost < 4 || cost > 31) {
        errorText = QStringLiteral("Ungültiger bcrypt-Aufwand");
        return false;
    }

    const QByteArray setting = hash.toLatin1();
    const QByteArray hashed = Bcrypt(password, setting.constData());
    if (hashed.isEmpty()) {
        errorText = QStringLiteral("Ungültiger bcrypt-Hash");
        return false;
    }
    return hashed.size() == setting.size() &&
           CRYPTO_memcmp(hashed.constData(), setting.constData(), static_cast<std::size_t>(setting.size())) == 0;
}
