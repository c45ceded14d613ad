/*
 * Computes Whirlpool-0 digests and derives KDFx masks from them. Update gathers input into a
 * 64-byte buffer and hands each full block to Compress, which runs the ten-round block cipher
 * keyed by the chaining value FHash. Final pads, compresses the last block or two and resets the
 * object through Init. Round serves both the key schedule and the data rounds and shares one table
 * set, built on first use, in which substitution and diffusion multiplication are combined.
 * Temporaries holding key or state bytes are wiped with OPENSSL_cleanse before they go out of
 * scope.
 */
#include "foundation/Whirlpool0.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int Rounds = 10;

// The S-box of the 2000 submission.
constexpr std::uint8_t SBox[256] = {
    0x68, 0xD0, 0xEB, 0x2B, 0x48, 0x9D, 0x6A, 0xE4, 0xE3, 0xA3, 0x56, 0x81, 0x7D, 0xF1, 0x85, 0x9E, 0x2C, 0x8E, 0x78,
    0xCA, 0x17, 0xA9, 0x61, 0xD5, 0x5D, 0x0B, 0x8C, 0x3C, 0x77, 0x51, 0x22, 0x42, 0x3F, 0x54, 0x41, 0x80, 0xCC, 0x86,
    0xB3, 0x18, 0x2E, 0x57, 0x06, 0x62, 0xF4, 0x36, 0xD1, 0x6B, 0x1B, 0x65, 0x75, 0x10, 0xDA, 0x49, 0x26, 0xF9, 0xCB,
    0x66, 0xE7, 0xBA, 0xAE, 0x50, 0x52, 0xAB, 0x05, 0xF0, 0x0D, 0x73, 0x3B, 0x04, 0x20, 0xFE, 0xDD, 0xF5, 0xB4, 0x5F,
    0x0A, 0xB5, 0xC0, 0xA0, 0x71, 0xA5, 0x2D, 0x60, 0x72, 0x93, 0x39, 0x08, 0x83, 0x21, 0x5C, 0x87, 0xB1, 0xE0, 0x00,
    0xC3, 0x12, 0x91, 0x8A, 0x02, 0x1C, 0xE6, 0x45, 0xC2, 0xC4, 0xFD, 0xBF, 0x44, 0xA1, 0x4C, 0x33, 0xC5, 0x84, 0x23,
    0x7C, 0xB0, 0x25, 0x15, 0x35, 0x69, 0xFF, 0x94, 0x4D, 0x70, 0xA2, 0xAF, 0xCD, 0xD6, 0x6C, 0xB7, 0xF8, 0x09, 0xF3,
    0x67, 0xA4, 0xEA, 0xEC, 0xB6, 0xD4, 0xD2, 0x14, 0x1E, 0xE1, 0x24, 0x38, 0xC6, 0xDB, 0x4B, 0x7A, 0x3A, 0xDE, 0x5E,
    0xDF, 0x95, 0xFC, 0xAA, 0xD7, 0xCE, 0x07, 0x0F, 0x3D, 0x58, 0x9A, 0x98, 0x9C, 0xF2, 0xA7, 0x11, 0x7E, 0x8B, 0x43,
    0x03, 0xE2, 0xDC, 0xE5, 0xB2, 0x4E, 0xC7, 0x6D, 0xE9, 0x27, 0x40, 0xD8, 0x37, 0x92, 0x8F, 0x01, 0x1D, 0x53, 0x3E,
    0x59, 0xC1, 0x4F, 0x32, 0x16, 0xFA, 0x74, 0xFB, 0x63, 0x9F, 0x34, 0x1A, 0x2A, 0x5A, 0x8D, 0xC9, 0xCF, 0xF6, 0x90,
    0x28, 0x88, 0x9B, 0x31, 0x0E, 0xBD, 0x4A, 0xE8, 0x96, 0xA6, 0x0C, 0xC8, 0x79, 0xBC, 0xBE, 0xEF, 0x6E, 0x46, 0x97,
    0x5B, 0xED, 0x19, 0xD9, 0xAC, 0x99, 0xA8, 0x29, 0x64, 0x1F, 0xAD, 0x55, 0x13, 0xBB, 0xF7, 0x6F, 0xB9, 0x47, 0x2F,
    0xEE, 0xB8, 0x7B, 0x89, 0x30, 0xD3, 0x7F, 0x76, 0x82,
};

// First row of the circulant diffusion matrix of Whirlpool-0 (and Whirlpool-T).
constexpr std::uint8_t Circulant[8] = {1, 1, 3, 1, 5, 8, 9, 5};

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t GfMul(std::uint8_t a, std::uint8_t b)
{
    // Shift-and-add: each set bit of b adds the current x, and x doubles, reduced by 0x11D when it
    // overflows into bit 8. Example: GfMul(0x80, 2): the first step doubles x to 0x100, which
    // reduces to 0x1D, and the second bit of b adds it, giving 0x1D.
    unsigned product = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            product ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    return static_cast<std::uint8_t>(product);
}

using TState = std::array<std::uint8_t, 64>;  // row-major 8 x 8 bytes

// Tables T[k][x] = S[x] * Circulant[k], so that a round is 64 x 8 look-ups.
struct TTables {
    std::uint8_t Mul[8][256];
    TState RoundConstant[Rounds];

    TTables()
    {
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 256; ++x)
                Mul[k][x] = GfMul(SBox[x], Circulant[k]);
        // Round constant r holds the eight S-box bytes 8r..8r+7 in its first row and zeros
        // elsewhere, so the ten rounds use entries 0..79.
        for (int r = 0; r < Rounds; ++r) {
            RoundConstant[r].fill(0);
            for (int j = 0; j < 8; ++j)
                RoundConstant[r][j] = SBox[8 * r + j];
        }
    }
};

// Built once, on first use; C++ initialises a function-local static only once, even when several
// threads call this at the same time.
const TTables& Tables()
{
    static const TTables tables;
    return tables;
}

// One round: substitution, column j rotated down by j rows, each row times the circulant
// matrix (entry (m, j) = Circulant[(j - m) mod 8]), then the round key added.
void Round(TState& state, const TState& key)
{
    const TTables& t = Tables();
    TState out;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // The round key is added first, so each output byte starts as its key byte and then
            // XORs in the eight products of its row.
            std::uint8_t sum = key[row * 8 + col];
            for (int m = 0; m < 8; ++m) {
                // After the rotation, row `row`, column m holds the byte from row (row - m).
                const std::uint8_t in = state[((row - m) & 7) * 8 + m];
                // Example: row 0, column 0 with m = 1 reads row 7, column 1 of the state and
                // multiplies its S-box value by Circulant[7].
                sum ^= t.Mul[(col - m) & 7][in];
            }
            out[row * 8 + col] = sum;
        }
    }
    // The result is built in a separate buffer because every output byte reads eight input bytes
    // of other rows; writing in place would mix old and new values.
    state = out;
    OPENSSL_cleanse(out.data(), out.size());
}

}  // namespace

TWhirlpool0::~TWhirlpool0()
{
    OPENSSL_cleanse(FHash.data(), FHash.size());
    OPENSSL_cleanse(FBuffer.data(), FBuffer.size());
}

void TWhirlpool0::Init()
{
    FHash.fill(0);
    FBuffer.fill(0);
    FBufferUsed = 0;
    FBitCountLo = FBitCountHi = 0;
}

void TWhirlpool0::Compress(const std::uint8_t* block)
{
    // Miyaguchi-Preneel: the chaining value keys the block cipher W.
    TState key = FHash;
    TState state;
    for (int i = 0; i < 64; ++i)
        state[i] = block[i] ^ key[i];
    // The key schedule runs the same round with the round constant as its key, and each new round
    // key then keys the matching data round, so the two must advance in this order.
    for (int r = 0; r < Rounds; ++r) {
        Round(key, Tables().RoundConstant[r]);
        Round(state, key);
    }
    // The cipher output and the block are both added to FHash, which becomes the chaining value
    // for the next block.
    for (int i = 0; i < 64; ++i)
        FHash[i] ^= state[i] ^ block[i];
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(state.data(), state.size());
}

void TWhirlpool0::Update(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The length is kept as 128 bits: size << 3 loses the top three bits of size, which size >> 61
    // adds to the high word, and a new low word below the old one shows that it wrapped, so one is
    // carried.
    const std::uint64_t bits = static_cast<std::uint64_t>(size) << 3;
    FBitCountHi += (static_cast<std::uint64_t>(size) >> 61) + (FBitCountLo + bits < FBitCountLo ? 1 : 0);
    FBitCountLo += bits;
    // Example: 100 bytes into an empty buffer fill it with 64, compress them, and leave 36 waiting
    // for more input or Final.
    while (size > 0) {
        const std::size_t take = std::min(size, FBuffer.size() - FBufferUsed);
        std::memcpy(FBuffer.data() + FBufferUsed, bytes, take);
        FBufferUsed += take;
        bytes += take;
        size -= take;
        // A full buffer is compressed at once, so FBufferUsed is below 64 whenever Update returns
        // and Final always has room for the 0x80 byte.
        if (FBufferUsed == FBuffer.size()) {
            Compress(FBuffer.data());
            FBufferUsed = 0;
        }
    }
}

QByteArray TWhirlpool0::Final()
{
    // A one bit, zeros up to 32 bytes before the block end, then the 256-bit big-endian length.
    FBuffer[FBufferUsed++] = 0x80;
    // More than 32 used bytes leave no room for the 32-byte length, so this block is zero-filled
    // and compressed and the length goes into a fresh one: a 32-byte message (33 bytes with the
    // marker) takes two blocks, a 31-byte one a single block.
    if (FBufferUsed > 32) {
        std::memset(FBuffer.data() + FBufferUsed, 0, 64 - FBufferUsed);
        Compress(FBuffer.data());
        FBufferUsed = 0;
    }
    std::memset(FBuffer.data() + FBufferUsed, 0, 64 - FBufferUsed);
    // Only the low 128 bits of the 256-bit length are counted: Lo fills bytes 56..63, Hi bytes
    // 48..55, and bytes 32..47 stay zero.
    for (int i = 0; i < 8; ++i) {
        FBuffer[63 - i] = static_cast<std::uint8_t>(FBitCountLo >> (8 * i));
        FBuffer[55 - i] = static_cast<std::uint8_t>(FBitCountHi >> (8 * i));
    }
    Compress(FBuffer.data());
    // The digest is copied before Init clears FHash, which leaves the object ready for a new
    // message.
    QByteArray digest(reinterpret_cast<const char*>(FHash.data()), DigestSize);
    Init();
    return digest;
}

QByteArray TWhirlpool0::Digest(const QByteArray& data)
{
    TWhirlpool0 hash;
    hash.Update(data);
    return hash.Final();
}

QByteArray KDFxWhirlpool0(const QByteArray& data, const QByteArray& seed, int maskSize, std::uint32_t index)
{
    const auto bigEndian = [](std::uint32_t v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // A maskSize of zero or less gives an empty result and no hashing at all.
    QByteArray result(maskSize > 0 ? maskSize : 0, '\0');
    TWhirlpool0 hash;
    // Byte i hashes the i bytes already written, so the hashed input grows with the square of
    // maskSize.
    for (int i = 0; i < result.size(); ++i) {
        hash.Update(bigEndian(static_cast<std::uint32_t>(i)));
        hash.Update(result.constData(), static_cast<std::size_t>(i));
        hash.Update(bigEndian(index));
        hash.Update(bigEndian(static_cast<std::uint32_t>(seed.size())));
        hash.Update(seed);
        hash.Update(bigEndian(static_cast<std::uint32_t>(data.size())));
        hash.Update(data);
        // Final resets the hasher, so every output byte hashes its own message from scratch.
        QByteArray digest = hash.Final();
        // The 64 digest bytes are XORed together, so each hash yields a single output byte.
        char folded = 0;
        for (char c : digest)
            folded = static_cast<char>(folded ^ c);
        OPENSSL_cleanse(digest.data(), static_cast<std::size_t>(digest.size()));
        result[i] = folded;
    }
    return result;
}
