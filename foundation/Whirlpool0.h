#pragma once
// Whirlpool-0, the original (2000) Whirlpool hash, and the key derivation KDFx built on it.
//
// Stored encrypted texts were keyed with the cipher library's Whirlpool of that time, which is
// Whirlpool-0: the first S-box (a random permutation, not built from mini-boxes) and the
// diffusion row cir(1, 1, 3, 1, 5, 8, 9, 5). Whirlpool-T changed the S-box and the final
// Whirlpool (the one OpenSSL has) also the row, so neither can read the old texts.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

class TWhirlpool0 {
public:
    static constexpr int DigestSize = 64;

    TWhirlpool0() { Init(); }
    ~TWhirlpool0();
    TWhirlpool0(const TWhirlpool0&) = delete;
    TWhirlpool0& operator=(const TWhirlpool0&) = delete;

    void Init();
    void Update(const void* data, std::size_t size);
    void Update(const QByteArray& data) { Update(data.constData(), static_cast<std::size_t>(data.size())); }
    // Pads, finishes and returns the 64-byte digest; Init starts a new message.
    QByteArray Final();

    static QByteArray Digest(const QByteArray& data);

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint8_t, 64> FHash{};
    std::array<std::uint8_t, 64> FBuffer{};
    std::size_t FBufferUsed = 0;
    std::uint64_t FBitCountLo = 0;  // message length in bits; the padding writes 256 bits
    std::uint64_t FBitCountHi = 0;
};

// The cipher library's own key derivation (KDFx) with Whirlpool-0: output byte i is the XOR
// of all bytes of Whirlpool-0 over BE32(i), the i bytes already produced, BE32(Index),
// BE32(length of Seed), Seed, BE32(length of Data) and Data.
QByteArray KDFxWhirlpool0(const QByteArray& data, const QByteArray& seed, int maskSize, std::uint32_t index = 1);
