// The EEPROM block and printer operation exports end to end against a fake printer on loopback.
#include <gtest/gtest.h>

#include <vector>

#include "hvbidi.h"
#include "testing/export_testing.h"

namespace {

using hvtest::Bytes;
using hvtest::RecordBuilder;
using hvtest::api::Answer;

// Each test gets a fresh fixture, and with it its own fake printer and a handle opened on that
// printer's address.
class EepromExports : public hvtest::api::Fixture {};

// Asking for the block list sends record 85. The printer answers in record 38 with a result code
// and a count byte, then one 16-byte entry per block made of four big-endian words.
TEST_F(EepromExports, ListedBlocks) {
    const auto& lib = lib_;
    struct Case {
        const char* name;
        hvtest::Record answer;
        std::vector<hvbidi_eeprom_block_info> want;
        // Expected error code: 0 when the list parses, 1006 when the record is too short for its
        // count, otherwise the printer's result.
        std::int32_t code;
    } cases[] = {
        {"none", RecordBuilder(38).Result(0).Zeros(12), {}, 0},
        {"two",
         RecordBuilder(38)
             .Result(0)
             .U8(2)
             .Zeros(11)
             .BE32(1)
             .BE32(2)
             .BE32(0xFFFFFFFF)
             .BE32(9)
             .BE32(-4)
             .BE32(5)
             .BE32(6)
             .BE32(9),
         {{1, 2, 0xFFFFFFFFu}, {-4, 5, 6}},
         0},
        {"count 1 in 16 bytes", RecordBuilder(38).Result(0).U8(1).Zeros(11), {}, 1006},
        {"short with an error code", RecordBuilder(38).Result(5).U8(1).Zeros(11), {}, 1006},
        {"printer error", RecordBuilder(38).Result(5).Zeros(12), {}, 5},
    };
    for (const Case& c : cases) {
        printer_.Once(85, Answer({c.answer}));
        // Seeded with a stale code and detail, so a case passes only if the export writes the
        // record on its path.
        hvbidi_error_tag error{-5, "stale"};
        const hvbidi_eeprom_block_info_list list = CALL(hvbidi_list_eeprom_blocks, handle_, &error);
        EXPECT_EQ(error.code, c.code) << c.name;
        // On any failure the list pointer is null, so there is nothing to free.
        if (c.code != 0) {
            EXPECT_EQ(list.infos, nullptr) << c.name;
            continue;
        }
        // Even the empty "none" list comes back with a non-null pointer, which is freed at the end
        // of the loop body.
        ASSERT_NE(list.infos, nullptr) << c.name;
        ASSERT_EQ(list.count, c.want.size()) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            // Only the first three words of each entry are compared. The fourth word, 9 in both
            // entries of "two", is not checked.
            EXPECT_EQ(list.infos[i].value1, c.want[i].value1);
            EXPECT_EQ(list.infos[i].value2, c.want[i].value2);
            EXPECT_EQ(list.infos[i].value3, c.want[i].value3);
        }
        CALL(hvbidi_free_eeprom_block_info, list.infos);
    }
    // Every case sends the same request, so the last one stands for all: record 85 with eight zero
    // bytes.
    EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{85, Bytes(8, 0)}}));
}

// Loading block 0x0102 sends record 28 and reads record 7. Storing sends record 22 and then record
// 23 in one request.
TEST_F(EepromExports, ABlockLoadedAndStoredBackIsSentWithTheSameChecksum) {
    const auto& lib = lib_;
    printer_.Once(28, Answer({RecordBuilder(7)
                                  .Result(0)
                                  .Zeros(4)
                                  .BE32(0x11)
                                  .BE32(-2)
                                  .BE32(5)
                                  .Append({1, 2, 3, 4, 5})
                                  .BE32(0x06020304)}));
    hvbidi_error_tag error{};
    hvbidi_eeprom_block* block = CALL(hvbidi_load_eeprom_block_data, handle_, 0x0102, &error);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(error.code, 0);
    // The block number goes out big-endian in the first four bytes, so 0x0102 becomes 0,0,1,2,
    // followed by four zero bytes.
    EXPECT_EQ(LastRecords(), (std::vector<hvtest::Record>{{28, {0, 0, 1, 2, 0, 0, 0, 0}}}));
    EXPECT_EQ(block->header1, 0x11);
    EXPECT_EQ(block->header2, -2);
    // The size word, 5, sets how many bytes after the two headers are data. The word after the
    // data is the checksum.
    ASSERT_EQ(block->size, 5u);
    EXPECT_EQ(Bytes(block->data, block->data + 5), (Bytes{1, 2, 3, 4, 5}));

    printer_.Once(23, Answer({RecordBuilder(9).Result(0).Zeros(12)}));
    CALL(hvbidi_store_eeprom_block_data, handle_, block, &error);
    EXPECT_EQ(error.code, 0);
    // Record 23 carries header1 0x11, header2 -2 as FF FF FF FE, the size 5, the five data bytes,
    // and the same checksum bytes 06 02 03 04 that were loaded.
    EXPECT_EQ(LastRecords(),
              (std::vector<hvtest::Record>{{22, Bytes(8, 0)},
                                           {23, {0, 0, 0, 0x11, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0,
                                                 5, 1, 2, 3,    4,    5,    6,    2,    3, 4}}}));
    CALL(hvbidi_free_eeprom_block_data, block);
    // The free export accepts a null block.
    CALL(hvbidi_free_eeprom_block_data, nullptr);

    printer_.Once(23, Answer({RecordBuilder(9).Result(8).Zeros(12)}));
    // A zero-size block with null data is sent, unlike the null data with size 4 in
    // RefusedDataSendsNothing. The printer's result 8 becomes the error code.
    const hvbidi_eeprom_block mine{1, 2, 0, nullptr};
    CALL(hvbidi_store_eeprom_block_data, handle_, &mine, &error);
    EXPECT_EQ(error.code, 8);
}

// Each damaged answer makes the load return null. A checksum one off, a size of 0xFFFFFFFF running
// past the record, or a 23-byte record each give 1006. A short record with a non-zero result
// reports that result, 6. By contrast, the list export gives 1006 for a short record whatever its
// result.
TEST_F(EepromExports, DamagedBlocksAreRefused) {
    const auto& lib = lib_;
    struct Case {
        const char* name;
        hvtest::Record answer;
        std::int32_t code;
    } cases[] = {
        {"checksum off by one",
         RecordBuilder(7)
             .Result(0)
             .Zeros(4)
             .BE32(1)
             .BE32(2)
             .BE32(5)
             .Append({1, 2, 3, 4, 5})
             .BE32(0x06020305),
         1006},
        {"error code in a short record", RecordBuilder(7).Result(6), 6},
        {"length past the record",
         RecordBuilder(7).Result(0).Zeros(4).BE32(1).BE32(2).BE32(0xFFFFFFFF).BE32(0), 1006},
        {"23 bytes", RecordBuilder(7).Result(0).Zeros(19), 1006},
    };
    for (const Case& c : cases) {
        printer_.Once(28, Answer({c.answer}));
        hvbidi_error_tag error{};
        EXPECT_EQ(CALL(hvbidi_load_eeprom_block_data, handle_, 1, &error), nullptr) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
    }
}

// Each of these arguments is refused with 1000 before any connection is made, as the unchanged
// connection count shows: null data with size 4, 256 MiB plus one, a size over 32 bits, and a null
// block.
TEST_F(EepromExports, RefusedDataSendsNothing) {
    const auto& lib = lib_;
    const std::size_t before = printer_.connections();
    const unsigned char byte = 1;
    const hvbidi_eeprom_block null_data{1, 2, 4, nullptr};
    const hvbidi_eeprom_block too_big{1, 2, (256ull << 20) + 1, &byte};
    const hvbidi_eeprom_block over_32_bits{1, 2, 1ull << 32, &byte};
    hvbidi_error_tag error{};
    for (const hvbidi_eeprom_block* b :
         {&null_data, &too_big, &over_32_bits, static_cast<const hvbidi_eeprom_block*>(nullptr)}) {
        CALL(hvbidi_store_eeprom_block_data, handle_, b, &error);
        EXPECT_EQ(error.code, 1000);
    }
    // start_print returns 0 when it refuses, here for a null buffer of length 3 and for a length
    // of 2^32.
    EXPECT_EQ(CALL(hvbidi_start_print, handle_, nullptr, 3, &error), 0u);
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(CALL(hvbidi_start_print, handle_, &byte, 1ull << 32, &error), 0u);
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(printer_.connections(), before);
}

TEST_F(EepromExports, PrinterOperations) {
    const auto& lib = lib_;
    // Answers are registered up front for records 162, 160, 161 and 137. Each operation's request
    // is record 22 with eight zero bytes followed by its own record, which is what the sent lambda
    // builds.
    printer_.On(162, Answer({RecordBuilder(108).Result(0).Zeros(12)}));
    printer_.On(160, Answer({RecordBuilder(106).Result(0).Zeros(12)}));
    printer_.On(161, Answer({RecordBuilder(107).Result(4).Zeros(12)}));
    printer_.On(137, Answer({RecordBuilder(89).Result(0).BE32(256).Zeros(8)}));
    hvbidi_error_tag error{};
    const auto sent = [](std::uint16_t tag, Bytes payload) {
        return std::vector<hvtest::Record>{{22, Bytes(8, 0)}, {tag, std::move(payload)}};
    };

    CALL(hvbidi_emulate_pressing_push_button, handle_, 0x103, &error);
    EXPECT_EQ(error.code, 0);
    // Only the low byte of 0x103 reaches the payload: 3, then seven zeros.
    EXPECT_EQ(LastRecords(), sent(162, {3, 0, 0, 0, 0, 0, 0, 0}));
    CALL(hvbidi_adjust_platen_height, handle_, 1, 0x1FF, &error);
    EXPECT_EQ(error.code, 0);
    Bytes platen(16, 0);
    platen[0] = 1;
    platen[1] = 0xFF;
    // The platen record is 16 bytes: the first argument 1 in byte 0, the low byte 0xFF of 0x1FF in
    // byte 1, and zeros after.
    EXPECT_EQ(LastRecords(), sent(160, platen));
    CALL(hvbidi_drive_platen_unit, handle_, 2, &error);
    // Record 161 is answered with result 4, which comes back as error code 4.
    EXPECT_EQ(error.code, 4);

    const unsigned char three[3] = {7, 8, 9};
    // start_print returns the word after the result in record 89, here 256. Three bytes are padded
    // with zeros to eight.
    EXPECT_EQ(CALL(hvbidi_start_print, handle_, three, 3, &error), 256u);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(LastRecords(), sent(137, {7, 8, 9, 0, 0, 0, 0, 0}));
    const unsigned char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(CALL(hvbidi_start_print, handle_, twelve, 12, &error), 256u);
    // Twelve bytes go out as given, with no padding.
    EXPECT_EQ(LastRecords(), sent(137, Bytes(twelve, twelve + 12)));
}

}  // namespace
