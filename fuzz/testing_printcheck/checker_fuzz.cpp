// Feeds arbitrary bytes to the print-data stream checker, strict and lax, touching every decoded
// row it reports.
#include <cstddef>
#include <cstdint>

#include "testing/printdata_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    unsigned sum = 0;
    hvtest::printdata::CheckOptions strict;
    strict.onRow = [&sum](const hvtest::printdata::RowEvent& e) {
        for (std::uint8_t b : e.decoded) {
            sum += b;
        }
    };
    (void)hvtest::printdata::CheckPrintData(bytes, strict);
    hvtest::printdata::CheckOptions lax = strict;
    lax.exactLeadingZeros = false;
    lax.exactFiller = false;
    lax.allowSenderRecords = true;
    (void)hvtest::printdata::CheckPrintData(bytes, lax);
    return static_cast<int>(sum & 0);
}
