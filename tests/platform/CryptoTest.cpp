/*
 * Checks the digest, cipher and text encodings in two ways. Where Python's standard library offers
 * the same function, both get the same bytes and the results must match. Blowfish is checked by
 * round trips instead, and malformed input must yield no value rather than a partial one.
 */
#include "platform/Crypto.h"

#include "tests/support/Python.h"

#include <gtest/gtest.h>

using namespace platform;
using corvane::test::RunPythonCode;

TEST(Crypto, MD5AgreesWithPythonHashlibIncrementally)
{
    std::string data;
    for (int i = 0; i < 10000; ++i)
        data.push_back(static_cast<char>(i * 7));
    const auto py = RunPythonCode("import sys,hashlib;print(hashlib.md5(sys.stdin.buffer.read()).hexdigest().upper())",
                                  {}, data);
    ASSERT_EQ(py.ExitCode, 0) << py.Stderr;
    MD5Digest d;
    // The pieces are 4000, 4000 and 2000 bytes. MD5 works on 64-byte blocks and 4000 is 62 blocks
    // and 32 bytes, so the digest must carry a half-filled block over to the next call.
    for (size_t i = 0; i < data.size(); i += 4000)
        d.Process(std::string_view(data).substr(i, 4000));
    EXPECT_EQ(EncodeHex(d.Value()) + "\n", py.Stdout);
    EXPECT_EQ(EncodeHex(MD5("")), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Crypto, BlowfishGivesBackExactlyThePlainBytes)
{
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 23u, 64u}) {
        std::string plain(len, '\0');
        for (size_t i = 0; i < len; ++i)
            plain[i] = static_cast<char>(i + 1);
        for (std::string key : {std::string("k"), std::string(30, 'x'), std::string(78, 'y')}) {
            const std::string cipher = BlowfishEncrypt(key, plain);
            EXPECT_EQ(cipher.size() % 8, 0u);
            // Padding is added even when the text already fills its blocks: 8 bytes give at least
            // 16, and an empty text at least 8.
            EXPECT_GT(cipher.size(), len);
            EXPECT_EQ(BlowfishDecrypt(key, cipher), plain) << "len " << len << " key " << key.size();
        }
    }
    const std::string cipher = BlowfishEncrypt("right key 123", "secret data");
    const auto wrong = BlowfishDecrypt("wrong key 456", cipher);
    // A wrong key may be noticed, giving no value, or may yield other bytes; both are accepted.
    EXPECT_TRUE(!wrong || *wrong != "secret data");
    EXPECT_FALSE(BlowfishDecrypt("k", "short"));
    EXPECT_FALSE(BlowfishDecrypt("k", std::string(13, 'a')));
}

TEST(Crypto, Base64MatchesPythonAndSkipsWhiteSpace)
{
    using namespace std::string_literals;
    const std::string data = "Corvane\x00\xff\x10 data that is long enough to wrap across lines..."s;
    const auto py = RunPythonCode("import sys,base64;sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())",
                                  {}, data);
    ASSERT_EQ(py.ExitCode, 0);
    EXPECT_EQ(EncodeBase64(data), py.Stdout);
    const std::string wrapped = EncodeBase64(data, 20);
    // The break follows 20 full characters, and decoding must skip it.
    EXPECT_EQ(wrapped.find('\n'), 20u);
    EXPECT_EQ(DecodeBase64(wrapped), data);
    EXPECT_EQ(DecodeBase64("\tQ29y\n dmFu ZQ==\r\n"), "Corvane");
    EXPECT_FALSE(DecodeBase64("Q29y*dmFu"));
    EXPECT_EQ(DecodeBase64(""), "");
}
