// Readers of the fixed-offset fields the status layouts share, and the field tables each
// layout is declared by. Internal to the status decoders: each reads through RecordFrom, so a
// record that ends early raises as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/record_fields.h"
#include "reports/ink.h"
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

// How a field lies on the wire: its width and the reader of the member's value at an offset.
namespace wire {
using hv::bytes::Bytes;
struct Byte {
    static constexpr std::size_t kWidth = 1;
    static std::uint8_t Read(Bytes r, std::uint64_t at) { return ReadByte(RecordFrom(r, at)); }
};
template <class E>
struct Enum {
    static constexpr std::size_t kWidth = 1;
    static E Read(Bytes r, std::uint64_t at) { return static_cast<E>(ReadByte(RecordFrom(r, at))); }
};
struct OnOff {
    static constexpr std::size_t kWidth = 1;
    static bool Read(Bytes r, std::uint64_t at) { return Flag(r, at); }
};
struct StatusBits {
    static constexpr std::size_t kWidth = 1;
    static PrinterStatusFlags Read(Bytes r, std::uint64_t at) {
        return PrinterStatusFlagsFromByte(ReadByte(RecordFrom(r, at)));
    }
};
struct CodeList {
    static constexpr std::size_t kWidth = 40;
    static StatusCodeList Read(Bytes r, std::uint64_t at) {
        return ReadStatusCodeList(RecordPrefix(RecordFrom(r, at), kWidth));
    }
};
template <std::size_t N>
struct Text {
    static constexpr std::size_t kWidth = N;
    static std::string Read(Bytes r, std::uint64_t at) { return ReadText(RecordFrom(r, at), N); }
};
struct Address {
    static constexpr std::size_t kWidth = 4;
    static Ipv4Address Read(Bytes r, std::uint64_t at) {
        return ReadIpv4Address(RecordFrom(r, at));
    }
};
struct Counter {
    static constexpr std::size_t kWidth = 4;
    static std::uint32_t Read(Bytes r, std::uint64_t at) { return Count(r, at); }
};
struct Signed {
    static constexpr std::size_t kWidth = 4;
    static std::int32_t Read(Bytes r, std::uint64_t at) {
        return ReadBE32Signed(RecordFrom(r, at));
    }
};
struct Inks {
    static constexpr std::size_t kWidth = 2;
    static std::int16_t Read(Bytes r, std::uint64_t at) { return Level(r, at); }
};
struct Firmware {
    static constexpr std::size_t kWidth = 4;
    static VersionNumber Read(Bytes r, std::uint64_t at) { return Version(r, at); }
};
struct Fpga {
    static constexpr std::size_t kWidth = 4;
    static FpgaVersion Read(Bytes r, std::uint64_t at) {
        return ReadFpgaVersion(RecordFrom(r, at));
    }
};
// Count then time, time then count, or one of the two, of a part history.
template <class Block>
struct CountThenTime {
    static constexpr std::size_t kWidth = 8;
    static Block Read(Bytes r, std::uint64_t at) { return CountTime<Block>(r, at); }
};
template <class Block>
struct TimeThenCount {
    static constexpr std::size_t kWidth = 8;
    static Block Read(Bytes r, std::uint64_t at) { return TimeCount<Block>(r, at); }
};
template <class Block>
struct TimeOnly {
    static constexpr std::size_t kWidth = 4;
    static Block Read(Bytes r, std::uint64_t at) {
        Block b;
        b.time = Time(r, at);
        return b;
    }
};
template <class Block>
struct CountOnly {
    static constexpr std::size_t kWidth = 4;
    static Block Read(Bytes r, std::uint64_t at) {
        Block b;
        b.count = Count(r, at);
        return b;
    }
};
struct JobEntry {
    static constexpr std::size_t kWidth = 132;
    static JobInfo Read(Bytes r, std::uint64_t at) { return Job(r, at); }
};
struct PlatenWord {
    static constexpr std::size_t kWidth = 4;
    static PlatenStatus Read(Bytes r, std::uint64_t at) {
        return PlatenStatusFromWord(Count(r, at));
    }
};
// The HVQ-9 models keep the platen state in the word's last byte.
struct PlatenLastByte {
    static constexpr std::size_t kWidth = 4;
    static PlatenStatusHvq9 Read(Bytes r, std::uint64_t at) {
        return PlatenStatusHvq9FromByte(ReadByte(RecordFrom(r, at + 3)));
    }
};
struct Maintaining {
    static constexpr std::size_t kWidth = 8;
    static MaintainingStatus Read(Bytes r, std::uint64_t at) {
        return MaintainingStatusFromWord(ReadBE64(RecordFrom(r, at)));
    }
};
struct Climate {
    static constexpr std::size_t kWidth = 8;
    static Environment Read(Bytes r, std::uint64_t at) { return Env(r, at); }
};
}  // namespace wire

// One field of a status layout: the document's key, its offset from where the run starts and
// width, the reader of the member and the writer of its document value.
template <class Record>
struct StatusField {
    std::string_view key;
    hv::record::Field field;
    void (*read)(hv::bytes::Bytes record, std::uint64_t start, Record& out);
    void (*write)(const Record& in, nlohmann::json& j, std::string_view key);
};

template <class>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
    using Class = C;
};

// The field of `Member`, read in `Form` at `Offset`, written under `key`.
template <auto Member, class Form, std::size_t Offset>
constexpr StatusField<typename MemberOf<decltype(Member)>::Class> FieldAt(std::string_view key) {
    using Record = typename MemberOf<decltype(Member)>::Class;
    return {key,
            {Offset, Form::kWidth},
            [](hv::bytes::Bytes r, std::uint64_t start, Record& out) {
                out.*Member = Form::Read(r, start + Offset);
            },
            [](const Record& in, nlohmann::json& j, std::string_view k) {
                j[std::string(k)] = in.*Member;
            }};
}

// Reads every field of a run that starts at `start`.
template <class Record, std::size_t N, class Out>
void ReadFields(const StatusField<Record> (&fields)[N], hv::bytes::Bytes record,
                std::uint64_t start, Out& out) {
    for (const StatusField<Record>& f : fields) {
        f.read(record, start, out);
    }
}
// Reads the fields in order and returns false at the first the record does not reach.
template <class Record, std::size_t N, class Out>
bool ReadFieldsWhileThere(const StatusField<Record> (&fields)[N], hv::bytes::Bytes record,
                          std::uint64_t start, Out& out) {
    for (const StatusField<Record>& f : fields) {
        if (record.size() < start + f.field.offset) {
            return false;
        }
        f.read(record, start, out);
    }
    return true;
}
template <class Record, std::size_t N, class In>
void FieldsToJson(const StatusField<Record> (&fields)[N], const In& in, nlohmann::json& j) {
    for (const StatusField<Record>& f : fields) {
        f.write(in, j, f.key);
    }
}

// Runs the decoding steps in order and stops at the first that finds the record too short.
template <class Record, class... Step>
std::pair<Record, bool> ParseInSteps(hv::bytes::Bytes record, Step... steps) {
    std::pair<Record, bool> out{};
    out.second = (steps(record, out.first) && ...);
    return out;
}

}  // namespace HvBidi::status_fields
