// Readers of the fixed-offset fields the status layouts share. Internal to the status decoders:
// each reads through SequenceRef::substr, so a record that ends early raises as before.
#pragma once

#include <cstdint>
#include <utility>

#include "reports/sequence_ref.h"
#include "reports/values.h"

namespace HvBidi::status_fields {

inline bool Flag(SequenceRef record, std::uint64_t offset) {
    return ReadByte(record.substr(offset)) != 0;
}
inline std::int16_t Level(SequenceRef record, std::uint64_t offset) {
    return ReadBE16Signed(record.substr(offset));
}
inline std::uint32_t Count(SequenceRef record, std::uint64_t offset) {
    return ReadBE32(record.substr(offset));
}
inline PrinterTime Time(SequenceRef record, std::uint64_t offset) {
    return ReadPrinterTime(record.substr(offset));
}
inline VersionNumber Version(SequenceRef record, std::uint64_t offset) {
    return ReadVersionNumber(record.substr(offset));
}
// Count then time on the wire.
template <class Block>
Block CountTime(SequenceRef record, std::uint64_t offset) {
    Block b;
    b.count = Count(record, offset);
    b.time = Time(record, offset + 4);
    return b;
}
// Time then count on the wire.
template <class Block>
Block TimeCount(SequenceRef record, std::uint64_t offset) {
    Block b;
    b.time = Time(record, offset);
    b.count = Count(record, offset + 4);
    return b;
}
inline JobInfo Job(SequenceRef record, std::uint64_t offset) {
    JobInfo job;
    job.name = ReadText(record.substr(offset), 128);
    job.job_id = Count(record, offset + 128);
    return job;
}
inline Environment Env(SequenceRef record, std::uint64_t offset) {
    Environment e;
    e.temperature = ReadBE32Signed(record.substr(offset));
    e.humidity = ReadBE32Signed(record.substr(offset + 4));
    return e;
}

// Runs the decoding steps in order and stops at the first that finds the record too short.
template <class Record, class... Step>
std::pair<Record, bool> ParseInSteps(SequenceRef record, Step... steps) {
    std::pair<Record, bool> out{};
    out.second = (steps(record, out.first) && ...);
    return out;
}

}  // namespace HvBidi::status_fields
