// The block expander: token forms, back-references, damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/expand_block.h"
#include "tests/archive/reference_expand.h"
#include "tests/archive/test_archive_writer.h"

namespace {

// A block from its escape byte and tokens; sizes from the arguments.
std::vector<uint8_t> Block(uint32_t expanded_size, uint8_t key, std::vector<uint8_t> tokens) {
    // The nine-byte head holds expanded_size in bytes 0 to 3, block_size in bytes 4 to 7 and the
    // escape byte in byte 8. expanded_size is taken as given and not checked against the tokens,
    // which lets the damage tests state a wrong one.
    std::vector<uint8_t> block(archive_format::BlockHeadSize + tokens.size());
    std::copy(tokens.begin(), tokens.end(), block.begin() + archive_format::BlockHeadSize);
    archive_format::WriteU32(block.data(), expanded_size);
    // block_size counts the head too: three token bytes give 12.
    archive_format::WriteU32(block.data() + 4, static_cast<uint32_t>(tokens.size() + 9));
    block[8] = key;
    return block;
}

// The first call passes no output and only asks for the size; the second one expands into a buffer
// of exactly that size. A failure of either call is returned as it is.
int64_t Expand(const std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
    const int64_t size = ExpandBlock(block.data(), block.size(), nullptr, 0);
    // A negative size must not reach the cast below, where it would become a huge length.
    if (size < 0) return size;
    // The filling makes a byte that the expander skips show up as 0xEE in the comparison.
    out.assign(static_cast<size_t>(size), 0xEE);
    return ExpandBlock(block.data(), block.size(), out.data(), out.size());
}

// The damage test uses this type as well; there expected stays empty and is not looked at.
struct GoodCase {
    const char* what;
    std::vector<uint8_t> block;
    std::string expected;
};

// After the escape byte comes a code. Its bits 0 and 1 give the number of distance bytes less one,
// bit 2 says that another length byte follows, and bits 3 to 7 hold the low five bits of the
// length. Lengths are stored less 4 and distances less 1. So 0x3E, binary 00111 1 10, means 7 for
// the length, one more length byte and three distance bytes. With a length byte of 0 that copies
// 11 bytes, which makes 15 with the four literals.
TEST(ExpandBlock, TokenForms) {
    const GoodCase cases[] = {
        {"no escape byte: the tokens are the output", Block(3, 0xFF, {'a', 'b', 'c'}), "abc"},
        {"doubled escape is the literal escape", Block(3, 'x', {'a', 'x', 'x', 'b'}), "axb"},
        {"escape 0 doubled", Block(2, 0, {0, 0, 'q'}), std::string("\0q", 2)},
        // c' = 0x08: length 1+4, one distance byte 0 -> distance 1.
        {"distance 1 repeats the last byte", Block(6, 0xF0, {'z', 0xF0, 0x08, 0x00}), "zzzzzz"},
        // Code 0x41 above escape 0x40 -> c' 0x40 (length 8+4, distance field one byte).
        {"code above the escape shifts down", Block(14, 0x40, {'a', 'b', 0x40, 0x41, 0x01}), "ababababababab"},
        // Code 0x3E below escape 0x40 stays: length 7 | e<<5 (+4), then a
        // three-byte distance field 3 -> distance 4.
        {"code below the escape stays", Block(15, 0x40, {'a', 'b', 'c', 'd', 0x40, 0x3E, 0x00, 0x03, 0x00, 0x00}),
         "abcdabcdabcdabc"},
        // A short overlapping reference with just enough room after it for
        // the wide copies: they must stay inside the output.
        {"short overlap far from the end", Block(45, 0xFF, [] {
             // One literal, then code 0 with distance field 0: length 4 at distance 1. That gives
             // five times "a", and the 40 literals bring the output to 45.
             std::vector<uint8_t> t = {'a', 0xFF, 0x00, 0x00};
             t.insert(t.end(), 40, 'b');
             return t;
         }()),
         "aaaaa" + std::string(40, 'b')},
        {"long reference far from the end", Block(57, 0xFF, [] {
             // 16 literals, 5 bytes copied from the very start of the output and 36 literals make
             // 57.
             std::vector<uint8_t> t;
             for (int i = 0; i < 16; ++i) t.push_back(static_cast<uint8_t>('a' + i));
             t.insert(t.end(), {0xFF, 0x08, 0x0F});  // length 5, distance 16
             t.insert(t.end(), 36, 'z');
             return t;
         }()),
         "abcdefghijklmnop" "abcde" + std::string(36, 'z')},
        // Shortest back-reference: c' = 0, length 4, distance 3.
        {"shortest reference", Block(7, 0xFF, {'x', 'y', 'z', 0xFF, 0x00, 0x02}), "xyzxyzx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        ASSERT_EQ(Expand(c.block, out), static_cast<int64_t>(c.expected.size()));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
}

TEST(ExpandBlock, LongestLengthAndThreeByteDistance) {
    // 65537 bytes of counting data, then a reference of length 8195 with
    // distance 65537 (field 0x00 0x00 0x01): c' = 31<<3 | 4 | 2 = 254, e = 255.
    std::vector<uint8_t> tokens;
    std::string expected;
    for (int i = 0; i < 65537; ++i) {
        // A period of 251 makes a distance that is wrong by 1, 256 or 65536 yield other bytes,
        // which a period of 256 would hide in two of these cases.
        const uint8_t b = static_cast<uint8_t>(i % 251);  // never 0xFF, the escape
        tokens.push_back(b);
        expected.push_back(static_cast<char>(b));
    }
    // The length is 31 + 255 * 32 + 4 = 8195. The distance field is stored low byte first and
    // reads 65536, one less than the distance.
    tokens.insert(tokens.end(), {0xFF, 254, 255, 0x00, 0x00, 0x01});
    // The distance equals the whole output so far, so the copy starts at byte 0. It is shorter
    // than the distance and does not overlap itself.
    expected += expected.substr(0, 8195);
    std::vector<uint8_t> out;
    ASSERT_EQ(Expand(Block(static_cast<uint32_t>(expected.size()), 0xFF, tokens), out),
              static_cast<int64_t>(expected.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(ExpandBlock, DamagedBlocksFailWithoutTouchingMemoryOutside) {
    // Most cases break a single rule. "reference before the start" asks for distance 2 with one
    // byte written, and "reference past expanded_size" needs 1 + 4 bytes where 3 are promised. In
    // "length byte missing" code 0x04 announces a length byte, but the block ends.
    const GoodCase cases[] = {
        {"head cut short", {1, 0, 0, 0, 9, 0, 0}, ""},
        {"block_size below the head", Block(0, 0xFF, {}), ""},
        {"block_size past the bytes there", Block(1, 0xFF, {'a'}), ""},
        {"low bits 3 have no distance", Block(8, 0xFF, {'a', 0xFF, 0x03, 0x00}), ""},
        {"reference before the start", Block(8, 0xFF, {'a', 0xFF, 0x00, 0x01}), ""},
        {"output past expanded_size", Block(2, 0xFF, {'a', 'b', 'c'}), ""},
        {"reference past expanded_size", Block(3, 0xFF, {'a', 0xFF, 0x00, 0x00}), ""},
        {"output ending short", Block(5, 0xFF, {'a', 'b'}), ""},
        {"escape as the last token byte", Block(2, 0xFF, {'a', 0xFF}), ""},
        {"length byte missing", Block(40, 0xFF, {'a', 0xFF, 0x04}), ""},
        {"distance bytes missing", Block(8, 0xFF, {'a', 'b', 'c', 0xFF, 0x02, 0x00}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = c.block;
        // Block writes a true block_size, so these two cases set the field by hand: 8 is one less
        // than the head, and 11 is one more than the ten bytes of the other block.
        if (std::string(c.what) == "block_size below the head") archive_format::WriteU32(block.data() + 4, 8);
        if (std::string(c.what) == "block_size past the bytes there") archive_format::WriteU32(block.data() + 4, 11);
        // Exact-size buffers, so AddressSanitizer sees any stray access.
        std::vector<uint8_t> out(block.size() >= 4 ? archive_format::ReadU32(block.data()) : 0);
        // With an expanded_size of 0 the output pointer may be null, which asks for the size only.
        // The damaged head must be refused in that mode too.
        EXPECT_EQ(ExpandBlock(block.data(), block.size(), out.data(), out.size()), -1);
    }
    // expanded_size above the output's capacity.
    const std::vector<uint8_t> block = Block(3, 0xFF, {'a', 'b', 'c'});
    // One byte less than the block needs. The expander must refuse and not fill what fits.
    std::vector<uint8_t> small(2);
    EXPECT_EQ(ExpandBlock(block.data(), block.size(), small.data(), small.size()), -1);
}

TEST(ExpandBlock, RoundTripsCompressedData) {
    // A fixed seed gives the same inputs in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Nothing at all, a single literal, a run that suits distance 1 and a repeat of period 3.
    std::vector<std::string> inputs = {"", "a", std::string(100000, 'q'), "abcabcabcabcabcabcabcabcabc"};
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "word" + std::to_string(random() % 50) + ' ';
    inputs.push_back(text);
    std::string noise(50000, 0);
    for (char& c : noise) c = static_cast<char>(random());
    inputs.push_back(noise);
    for (const std::string& input : inputs) {
        // Every word of the text starts with "w", so as the escape byte it often has to be
        // doubled. The noise does the same for the other values. -1 is no byte value and so fixes
        // no escape.
        for (int key : {-1, 0, int{'w'}, 0xFF}) {
            const std::vector<uint8_t> block = testarchive::Compress(input, key);
            std::vector<uint8_t> out;
            ASSERT_EQ(Expand(block, out), static_cast<int64_t>(input.size()));
            ASSERT_EQ(std::string(out.begin(), out.end()), input) << "key " << key;
        }
    }
}

// Random token streams of every form: literal runs short and long, doubled
// escape bytes, references near and far, short and long, overlapping. Each
// stream is expanded whole, then damaged (bytes changed, cut short, a wrong
// expanded_size); the fast expander must give what the plain one gives.
std::vector<uint8_t> RandomBlock(std::mt19937& random) {
    const uint8_t key = static_cast<uint8_t>(random());
    // About a third of the streams are shorter than 200 bytes, where the ends of the buffer are
    // close to every copy. The target is a lower bound, as the last token may run past it.
    const size_t target = random() % 3 == 0 ? random() % 200 : 1000 + random() % 30000;
    std::vector<uint8_t> tokens;
    size_t produced = 0;
    // Counts one output byte even where it writes two token bytes, so produced stays the size of
    // the expanded data.
    auto literal = [&](uint8_t byte) {
        tokens.push_back(byte);
        if (byte == key) tokens.push_back(byte);
        ++produced;
    };
    while (produced < target) {
        const unsigned kind = random() % 8;
        // The first token must be a literal run: with nothing produced there is nothing to refer
        // to, and the remainder below would divide by zero. A run may come out empty, and then the
        // loop simply tries again.
        if (kind < 3 || produced == 0) {
            const size_t run = kind == 0 ? random() % 300 : random() % 20;
            // One byte in six is made the escape byte, as chance alone would give one in 256 and
            // hardly test the doubling.
            for (size_t i = 0; i < run; ++i) literal(random() % 6 == 0 ? key : static_cast<uint8_t>(random()));
            continue;
        }
        static constexpr uint32_t Reach[3] = {256, 65536, 16777216};
        // The distance cannot exceed what has been produced. The limits are the reaches of one,
        // two and three distance bytes, so all field sizes occur once enough output exists.
        uint32_t distance = 1 + random() % std::min<size_t>(produced, Reach[random() % 3]);
        if (kind == 3) distance = 1 + random() % std::min<size_t>(produced, 20);  // overlapping
        // A quarter of the lengths run up to 4 + 8191 = 8195, the longest that can be stored.
        const uint32_t length = random() % 4 == 0 ? 4 + random() % 8192 : 4 + random() % 32;
        const uint32_t field = distance - 1;
        const uint32_t field_code = field < 0x100 ? 0 : field < 0x10000 ? 1 : 2;
        const uint32_t extra = length - 4;
        // A stored length above 31 is split. For 100 the code takes 100 & 31 = 4 and the next byte
        // takes 100 >> 5 = 3, which add up again as 3 * 32 + 4.
        const uint32_t code = field_code | (extra > 31 ? ((extra & 31) << 3) | 4 : extra << 3);
        tokens.push_back(key);
        // Skipping the escape's own value keeps a code from looking like a doubled escape: with
        // key 0x40, code 0x40 is written as 0x41. The highest code is 254, so the added one still
        // fits in a byte.
        tokens.push_back(static_cast<uint8_t>(code >= key ? code + 1 : code));
        if (extra > 31) tokens.push_back(static_cast<uint8_t>(extra >> 5));
        // Low byte first, and one byte more than field_code says.
        for (uint32_t i = 0; i <= field_code; ++i) tokens.push_back(static_cast<uint8_t>(field >> (8 * i)));
        produced += length;
    }
    // The size written is what was really produced, not the target.
    return Block(static_cast<uint32_t>(produced), key, tokens);
}

TEST(ExpandBlock, AgreesWithAPlainByteByByteExpander) {
    std::mt19937 random(2026);
    int damaged_refused = 0;
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> good = RandomBlock(random);
        // Variant 0 is the sound block, 1 to 3 have changed bytes, 4 is cut short and 5 has a
        // wrong expanded_size.
        std::vector<std::vector<uint8_t>> variants = {good};
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> changed = good;
            for (int flips = 1 + random() % 3; flips > 0; --flips)
                changed[9 + random() % (changed.size() - 9 + (changed.size() == 9))] ^= static_cast<uint8_t>(1 + random() % 255);
            variants.push_back(changed);
        }
        std::vector<uint8_t> cut = good;
        cut.resize(9 + (good.size() - 9) * (random() % 100) / 100);
        // block_size is set to the shorter length, so the cut block is judged by its tokens and
        // not refused at once for its head.
        archive_format::WriteU32(cut.data() + 4, static_cast<uint32_t>(cut.size()));
        variants.push_back(cut);
        std::vector<uint8_t> resized = good;
        archive_format::WriteU32(resized.data(), archive_format::ReadU32(good.data()) + (random() % 2 ? 1 : -1));
        variants.push_back(resized);

        for (size_t v = 0; v < variants.size(); ++v) {
            const std::vector<uint8_t>& block = variants[v];
            std::vector<uint8_t> expected;
            // The plain expander decides what is valid. Damage may leave a block sound, for
            // instance when it only changes a literal, so refusal cannot simply be expected.
            const bool valid = reference::Expand(block.data(), block.size(), expected);
            // Exactly the head's size, so AddressSanitizer sees any stray access.
            std::vector<uint8_t> out(archive_format::ReadU32(block.data()));
            uint8_t none = 0;  // an empty vector may hold no pointer, which would ask for the head only
            const int64_t got = ExpandBlock(block.data(), block.size(), out.empty() ? &none : out.data(), out.size());
            ASSERT_EQ(got != -1, valid) << "round " << round << " variant " << v;
            if (valid) {
                // The output is compared only for valid blocks; after a refusal its content is
                // left open.
                ASSERT_EQ(out, expected) << "round " << round << " variant " << v;
            }
            if (v == 0) {
                // Guards the generator. If RandomBlock made bad streams, both expanders would
                // refuse them and agree without testing anything.
                ASSERT_TRUE(valid) << "round " << round;
            }
            // Adds 1 for a refused variant other than the sound one. 400 rounds with five damaged
            // variants each give at most 2000, and more than 400 are required at the end.
            damaged_refused += v > 0 && !valid;
        }
    }
    // The damaged variants must really reach the refusals.
    EXPECT_GT(damaged_refused, 400);
}

}  // namespace
