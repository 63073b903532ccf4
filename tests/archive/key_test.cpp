// Key derivation, the key stream and unscrambled reads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "archive/archive_key.h"
#include "tests/archive/test_archive_writer.h"

namespace {

struct SameKeyCase {
    const char* a;
    const char* b;
};

TEST(DeriveKey, StringsLaidOutToTheSameTwelveBytesGiveTheSameKey) {
    const SameKeyCase cases[] = {
        {"abcde", "abcdeabcdeab"},          // 5 bytes: twice, then the first 2
        {"abcd", "abcdabcd"},               // doubled and still fitting
        {"abcdefgh", "abcdefghabcd"},       // 8 bytes, then the first 4
        {"abcdefghijkl", "abcdefghijklmnop"},  // only twelve count
        {"r4mzq2wh", "r4mzq2whr4mz"},
        {nullptr, ""},                      // set but empty counts as none
    };
    for (const auto& c : cases) {
        // A null pointer cannot build a std::string, so the trace puts a label in place of a
        // missing first string.
        SCOPED_TRACE(std::string(c.a ? c.a : "(none)") + " / " + c.b);
        EXPECT_EQ(DeriveKey(c.a), DeriveKey(c.b));
    }
}

TEST(DeriveKey, NoKeyStringIsTheDefaultFillByteTransformed) {
    // The string is exactly one key long, so it needs no repeating or cutting. Equality with the
    // null case shows that a missing key string still passes through the transforms.
    const std::string fill(ArchiveKeyLength, static_cast<char>(archive_key_constants::DefaultFillByte));
    EXPECT_EQ(DeriveKey(nullptr), DeriveKey(fill.c_str()));
    EXPECT_NE(DeriveKey(nullptr), FallbackKey());
}

TEST(DeriveKey, DifferentStringsGiveDifferentKeysAndTheSameStringTheSameKey) {
    EXPECT_NE(DeriveKey("abc"), DeriveKey("abd"));
    EXPECT_NE(DeriveKey("r4mzq2wh"), DeriveKey(nullptr));
    EXPECT_EQ(DeriveKey("r4mzq2wh"), DeriveKey("r4mzq2wh"));
}

TEST(DeriveKey, EveryPositionTransformIsOneToOne) {
    // Twelve equal bytes b: position i holds transform_i(b). A transform that
    // lost information would give fewer than 256 values somewhere.
    std::vector<std::set<uint8_t>> seen(ArchiveKeyLength);
    // Zero is left out because it would end the C string handed to DeriveKey. That leaves 255
    // inputs, and 255 distinct outputs at a position mean no two of them collide.
    for (int b = 1; b < 256; ++b) {
        const std::string s(ArchiveKeyLength, static_cast<char>(b));
        const ArchiveKey key = DeriveKey(s.c_str());
        for (size_t i = 0; i < ArchiveKeyLength; ++i) seen[i].insert(key[i]);
    }
    for (size_t i = 0; i < ArchiveKeyLength; ++i) EXPECT_EQ(seen[i].size(), 255u) << "position " << i;
    // ...and the transforms differ between positions.
    const std::string same(ArchiveKeyLength, 'k');
    const ArchiveKey key = DeriveKey(same.c_str());
    // Some positions may agree by chance on one byte value, so the check asks for at least seven
    // distinct bytes rather than twelve.
    EXPECT_GT(std::set<uint8_t>(key.begin(), key.end()).size(), 6u);
}

TEST(FallbackKey, IsTwelveCopiesOfTheFallbackByte) {
    for (uint8_t b : FallbackKey()) EXPECT_EQ(b, archive_key_constants::FallbackKeyByte);
}

TEST(ApplyKey, XorsWithTheKeyByteOfEachFileOffset) {
    const ArchiveKey key = DeriveKey("r4mzq2wh");
    // The offsets cover the start of the key, its last byte (11), the wrap (13 uses key[1]), a
    // whole multiple (24) and a far one (4095 = 341 * 12 + 3 uses key[3]).
    for (uint64_t position : {0ull, 1ull, 11ull, 13ull, 24ull, 4095ull}) {
        for (size_t length : {1u, 11u, 12u, 47u, 64u, 65u, 300u}) {
            // Zero XOR a key byte is that key byte, so the buffer afterwards shows the key stream
            // itself.
            std::vector<uint8_t> zeros(length, 0);
            ApplyKey(zeros.data(), length, position, key);
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(zeros[i], key[(position + i) % ArchiveKeyLength])
                    << "position " << position << " length " << length << " byte " << i;
        }
    }
}

TEST(ApplyKey, TwiceRestoresAndPiecesEqualTheWhole) {
    const ArchiveKey key = DeriveKey("secret");
    std::vector<uint8_t> original(1000);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 31 + 7);
    std::vector<uint8_t> whole = original;
    ApplyKey(whole.data(), whole.size(), 5, key);
    // Without this check, an ApplyKey that did nothing would pass the rest of the test.
    EXPECT_NE(whole, original);
    std::vector<uint8_t> pieces = original;
    ApplyKey(pieces.data(), 333, 5, key);
    // The second piece must name its own file offset: 338 % 12 = 2, so it starts with key[2].
    // Passing 5 again would restart at key[5] and garble the rest.
    ApplyKey(pieces.data() + 333, 667, 5 + 333, key);
    EXPECT_EQ(pieces, whole);
    ApplyKey(whole.data(), whole.size(), 5, key);
    EXPECT_EQ(whole, original);
}

TEST(ReadUnscrambled, ReadsAtTheHandlePositionAndFailsWhenCutShort) {
    testarchive::TempDir dir;
    const ArchiveKey key = DeriveKey("k");
    std::vector<uint8_t> plain(100);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> stored = plain;
    ApplyKey(stored.data(), stored.size(), 0, key);
    testarchive::WriteFile(dir.path() / "blob", stored);

    const FileOps& ops = PlainFileOps();
    const FileHandle h = ops.open("blob", 0, 1, 0);
    ASSERT_NE(h, 0u);
    std::vector<uint8_t> got(100);
    // No offset is passed, so it has to come from the handle. The second read starts at 37, which
    // is key[1], and matches only if the first read moved the handle by 37.
    ASSERT_TRUE(ReadUnscrambled(h, got.data(), 37, key));
    ASSERT_TRUE(ReadUnscrambled(h, got.data() + 37, 63, key));
    EXPECT_EQ(got, plain);
    // Ten bytes remain after offset 90, so a request for twenty must fail rather than report a
    // partial read.
    ASSERT_EQ(ops.seek(h, 90, 0), 0);
    EXPECT_FALSE(ReadUnscrambled(h, got.data(), 20, key));
    ops.close(h);
}

}  // namespace
