#pragma once
// Digests, the Blowfish cipher and base64, on nettle. All calls are synchronous and reentrant.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nettle/md5.h>

namespace platform {

/// Incremental MD5 (RFC 1321).
class MD5Digest {
public:
    MD5Digest() { md5_init(&mContext); }
    void Process(std::string_view bytes)
    {
        md5_update(&mContext, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    }
    /// The 16 digest bytes; the digest starts over afterwards.
    std::string Value();

private:
    md5_ctx mContext;
};

/// The 16-byte MD5 digest of a byte string.
std::string MD5(std::string_view bytes);

/// Upper-case hexadecimal text of bytes, two digits per byte.
std::string EncodeHex(std::string_view bytes);

/// Blowfish in CBC mode with PKCS#7 padding. The cipher text is an 8-byte random IV followed by the
/// encrypted blocks, so Decrypt gives back exactly the plain bytes. The key is fitted to Blowfish's
/// 8..56 bytes: longer keys are cut, shorter ones repeated.
std::string BlowfishEncrypt(std::string_view key, std::string_view plain);
/// None when the data is no cipher text of this form or the padding does not check out (wrong key).
std::optional<std::string> BlowfishDecrypt(std::string_view key, std::string_view cipher);

/// Base64 (RFC 4648). With a line length, a "\n" follows every `lineLength` characters except at the end.
std::string EncodeBase64(std::string_view bytes, size_t lineLength = 0);
/// Decodes base64, skipping blanks, tabs and line ends; none for any other foreign character.
std::optional<std::string> DecodeBase64(std::string_view text);

/// Ed25519 signature check of `message` against a 32-byte public key and a 64-byte signature.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

} // namespace platform
