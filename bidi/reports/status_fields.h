// Readers of the fixed-offset fields the status layouts share. Internal to the status decoders:
// each reads through RecordFrom, so a record that ends early raises as before.
#pragma once

#include <cstdint>
#include <utility>

#include "reports/record_view.h"
#include "reports/values.h"

namespace HvBidi::status_fields {

inline bool Flag(hv::bytes::Bytes record, std::uint64_t offset) {
    return ReadByte(RecordFrom(record, offset)) != 0;
}
inline std::int16_t Level(hv::bytes::Bytes record, std::uint64_t offset) {
    return ReadBE16Signed(RecordFrom(record, offset));
}
inline std::uint32_t Count(hv::bytes::Bytes record, std::uint64_t offset) {
    return ReadBE32(RecordFrom(record, offset));
}
inline PrinterTime Time(hv::bytes::Bytes record, std::uint64_t offset) {
    return ReadPrinterTime(RecordFrom(record, offset));
}
inline VersionNumber Version(hv::bytes::Bytes record, std::uint64_t offset) {
    return ReadVersionNumber(RecordFrom(record, offset));
}
// Count then time on the wire.
template <class Block>
Block CountTime(hv::bytes::Bytes record, std::uint64_t offset) {
    Block b;
    b.count = Count(record, offset);
    b.time = Time(record, offset + 4);
    return b;
}
// Time then count on the wire.
template <class Block>
Block TimeCount(hv::bytes::Bytes record, std::uint64_t offset) {
    Block b;
    b.time = Time(record, offset);
    b.count = Count(record, offset + 4);
    return b;
}
inline JobInfo Job(hv::bytes::Bytes record, std::uint64_t offset) {
    JobInfo job;
    job.name = ReadText(RecordFrom(record, offset), 128);
    job.job_id = Count(record, offset + 128);
    return job;
}
inline Environment Env(hv::bytes::Bytes record, std::uint64_t offset) {
    Environment e;
    e.temperature = ReadBE32Signed(RecordFrom(record, offset));
    e.humidity = ReadBE32Signed(RecordFrom(record, offset + 4));
    return e;
}

// Runs the decoding steps in order and stops at the first that finds the record too short.
template <class Record, class... Step>
std::pair<Record, bool> ParseInSteps(hv::bytes::Bytes record, Step... steps) {
    std::pair<Record, bool> out{};
    out.second = (steps(record, out.first) && ...);
    return out;
}

}  // namespace HvBidi::status_fields
