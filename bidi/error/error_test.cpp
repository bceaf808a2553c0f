/*
 * Tests pin Error's observable contract: the mapping of system numbers, the shared what() text,
 * detail pointers surviving copies, and catching through std::runtime_error.
 */
#include "error/error.h"

#include <gtest/gtest.h>

#include <cstring>

using HvBidi::Error;

TEST(Error, FromWin32MapsTheKnownNumbers) {
    struct Row {
        std::uint32_t win32;
        std::int32_t code;
    };
    // 2 and 0 have no case of their own, so both land in the default branch and expect 1008.
    for (const Row row : {Row{5, 1004}, Row{1801, 1001}, Row{2, 1008}, Row{0, 1008}}) {
        const Error e = Error::FromWin32(row.win32);
        EXPECT_EQ(e.code(), row.code) << row.win32;
        EXPECT_EQ(e.detail(), nullptr);
    }
}

TEST(Error, MessageIsTheSameForLibraryAndPrinterCodes) {
    EXPECT_STREQ(Error::InvalidArgument().what(), "HvBidi error");
    EXPECT_STREQ(Error(77).what(), "HvBidi error");
    EXPECT_EQ(Error(77).code(), 77);
}

TEST(Error, CopyKeepsTheDetailPointer) {
    static const char kDetail[] = "Connection::Send";
    const Error original = Error::CommunicationError(kDetail);
    const Error copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
    // This compares pointers, not text, so the copy must share the original static array.
    EXPECT_EQ(copy.detail(), original.detail());
    EXPECT_EQ(copy.code(), 1011);
    EXPECT_STREQ(Error::IoError().detail(), "UsbPort::Read");
}

TEST(Error, CaughtAsRuntimeError) {
    try {
        throw Error::Timeout("UsbPort::Read: timed out while reading from USB port");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "HvBidi error");
        // A dynamic_cast to a reference would throw std::bad_cast if the caught object were not an
        // Error.
        EXPECT_EQ(dynamic_cast<const Error&>(e).code(), 1005);
    }
}
