/*
 * Wraps nettle's MD5, Blowfish, base64 and Ed25519 calls so that they take and give byte strings.
 * Encryption and decryption fit the key in the same way through setKey, and both rely on one
 * layout: the IV in the first block, the padded and encrypted data after it. Failures come back as
 * an empty string, an empty optional or false, depending on the function.
 */
#include "platform/Crypto.h"

#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/eddsa.h>

#include <QRandomGenerator>

#include <cstring>

namespace platform {

namespace {

const uint8_t* u8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Repeats a short key from its own start up to the minimum: "abc" grows to "abcabc" and then to
// the 8 bytes "abcabcab". Changing this rule would make data encrypted with short keys unreadable.
std::string fitBlowfishKey(std::string_view key)
{
    std::string k(key.substr(0, BLOWFISH_MAX_KEY_SIZE));
    // The loop below needs at least one byte to repeat, or it would append nothing and never end.
    if (k.empty())
        k.assign(1, '\0');
    while (k.size() < BLOWFISH_MIN_KEY_SIZE)
        k += k.substr(0, BLOWFISH_MIN_KEY_SIZE - k.size());
    return k;
}

bool setKey(blowfish_ctx& ctx, std::string_view key)
{
    const std::string k = fitBlowfishKey(key);
    // nettle refuses a handful of weak keys; the caller treats that like any other failure.
    return blowfish_set_key(&ctx, k.size(), u8(k)) != 0;
}

} // namespace

std::string MD5Digest::Value()
{
    std::string out(MD5_DIGEST_SIZE, '\0');
    md5_digest(&mContext, MD5_DIGEST_SIZE, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

std::string MD5(std::string_view bytes)
{
    MD5Digest d;
    d.Process(bytes);
    return d.Value();
}

std::string EncodeHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that the shift gives an index from 0 to 15; the byte 0xAF becomes "AF".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string BlowfishEncrypt(std::string_view key, std::string_view plain)
{
    blowfish_ctx ctx;
    // An empty result means the key was refused; a success has at least 16 bytes, even for an
    // empty plain text.
    if (!setKey(ctx, key))
        return {};
    // Padding is added in every case, so that decryption can always read its length from the last
    // byte: 13 bytes get 3 bytes of value 3, and 16 bytes get 8 of value 8.
    const size_t pad = BLOWFISH_BLOCK_SIZE - plain.size() % BLOWFISH_BLOCK_SIZE;
    std::string data(plain);
    data.append(pad, static_cast<char>(pad));

    uint8_t iv[BLOWFISH_BLOCK_SIZE];
    const quint64 r = QRandomGenerator::system()->generate64();
    std::memcpy(iv, &r, sizeof iv);
    // The IV must be copied out before encrypting, because cbc_encrypt overwrites `iv` with the
    // last cipher block.
    std::string out(reinterpret_cast<const char*>(iv), sizeof iv);
    out.resize(sizeof iv + data.size());
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt), BLOWFISH_BLOCK_SIZE, iv, data.size(),
                reinterpret_cast<uint8_t*>(out.data()) + sizeof iv, u8(data));
    return out;
}

std::optional<std::string> BlowfishDecrypt(std::string_view key, std::string_view cipher)
{
    // The least valid input is the IV and one block, 16 bytes. This also ensures that `plain` is
    // not empty when its last byte is read below.
    if (cipher.size() < 2 * BLOWFISH_BLOCK_SIZE || cipher.size() % BLOWFISH_BLOCK_SIZE != 0)
        return std::nullopt;
    blowfish_ctx ctx;
    if (!setKey(ctx, key))
        return std::nullopt;
    uint8_t iv[BLOWFISH_BLOCK_SIZE];
    // A copy, because cbc_decrypt changes the IV it is given and the input is read-only.
    std::memcpy(iv, cipher.data(), sizeof iv);
    const std::string_view body = cipher.substr(BLOWFISH_BLOCK_SIZE);
    std::string plain(body.size(), '\0');
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), BLOWFISH_BLOCK_SIZE, iv, body.size(),
                reinterpret_cast<uint8_t*>(plain.data()), u8(body));
    const unsigned pad = static_cast<unsigned char>(plain.back());
    // The range check comes before the loop, whose start index relies on the padding being no
    // longer than the data.
    if (pad == 0 || pad > BLOWFISH_BLOCK_SIZE)
        return std::nullopt;
    for (size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (static_cast<unsigned char>(plain[i]) != pad)
            return std::nullopt;
    plain.resize(plain.size() - pad);
    return plain;
}

std::string EncodeBase64(std::string_view bytes, size_t lineLength)
{
    // The raw length includes the "=" padding but no terminating zero: 5 bytes give 8 characters.
    std::string encoded(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(encoded.data()), bytes.size(), u8(bytes));
    if (lineLength == 0 || encoded.size() <= lineLength)
        return encoded;
    std::string out;
    out.reserve(encoded.size() + encoded.size() / lineLength);
    for (size_t i = 0; i < encoded.size(); i += lineLength) {
        // The break goes before every line but the first, so the text does not end in one. Eight
        // characters at line length 4 give two lines and one "\n".
        if (i)
            out.push_back('\n');
        out.append(encoded, i, lineLength);
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        clean.push_back(c);
    }
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // This size is an upper bound; the decoder puts the true count in `n`, to which the result is
    // cut at the end.
    std::string out(BASE64_DECODE_LENGTH(clean.size()), '\0');
    size_t n = out.size();
    // The final call fails when the text stops inside a group or lacks its padding, so truncated
    // input is refused too.
    if (!base64_decode_update(&ctx, &n, reinterpret_cast<uint8_t*>(out.data()), clean.size(), clean.data())
        || !base64_decode_final(&ctx))
        return std::nullopt;
    out.resize(n);
    return out;
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature)
{
    // nettle takes the key and the signature as bare pointers and reads their fixed sizes, so
    // shorter strings must be stopped here.
    if (publicKey.size() != ED25519_KEY_SIZE || signature.size() != ED25519_SIGNATURE_SIZE)
        return false;
    return ed25519_sha512_verify(u8(publicKey), message.size(), u8(message), u8(signature)) == 1;
}

} // namespace platform
