// The command layer: one method per printer operation over one printer object, each running
// the same pattern of command id, fresh connector, request packet, exchange and answer record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "commands/command_support.h"
#include "commands/printer.h"
#include "hv/bytes.h"
#include "protocol/packet.h"
#include "protocol/reply.h"

// How a command family joins the class, without anyone editing the lines of another family:
//   commands/<family>.h    its records, decoders and Make...Command builders; never includes
//                          this header (it is read before the class);
//   commands/<family>.inc  only the declarations of its member functions, read inside the class;
//   commands/<family>.cpp  the member definitions, written with the Run helpers below.
// Each family below is read when its files exist.
#if __has_include("commands/maintenance.h")
#include "commands/maintenance.h"
#endif
#if __has_include("commands/status_commands.h")
#include "commands/status_commands.h"
#endif
#if __has_include("commands/realtime_commands.h")
#include "commands/realtime_commands.h"
#endif
#if __has_include("commands/adjustment_commands.h")
#include "commands/adjustment_commands.h"
#endif
#if __has_include("commands/time_commands.h")
#include "commands/time_commands.h"
#endif
#if __has_include("commands/log_commands.h")
#include "commands/log_commands.h"
#endif
#if __has_include("commands/network_commands.h")
#include "commands/network_commands.h"
#endif
#if __has_include("commands/eeprom_commands.h")
#include "commands/eeprom_commands.h"
#endif
#if __has_include("commands/identity_commands.h")
#include "commands/identity_commands.h"
#endif

namespace HvBidi {

class Bidi {
  public:
    // The steady clock's time since its epoch; a seam so that tests can fix the command id.
    using SteadyNow = std::function<std::chrono::nanoseconds()>;
    // Builds the request packet of one command for the command id it is given.
    using PacketBuilder = std::function<Packet(std::uint32_t command_id)>;

    // Refers to the printer, which must outlive this object; owns nothing else.
    explicit Bidi(Printer& printer);
    Bidi(Printer& printer, SteadyNow now);

    Printer& printer() const { return printer_; }

    // The id of a command starting now; read once per command.
    std::uint32_t NextCommandId() const;

    // ---- The generic run, for every command method ----
    // Each takes the id from the clock once, makes a fresh connector that it releases on every
    // way out, builds the packet and exchanges it.

    // Every reply packet that carries the request's id, in received order.
    std::vector<ReplyPacket> Run(const PacketBuilder& build) const;
    // Every record of the matching reply packets, handed over as each is read.
    void RunEachRecord(const PacketBuilder& build, const RecordCallback& callback) const;
    // The data of every record of the matching reply packets, in chunks.
    void RunEachChunk(const PacketBuilder& build, const ChunkCallback& callback) const;

    // The result code of the first record with `reply_tag` (bytes 0-3, big-endian); no such
    // record, or one shorter than `minimum`, raises 1006.
    std::int32_t RunForResult(const PacketBuilder& build, std::uint16_t reply_tag,
                              std::size_t minimum = kResultReplyMinimum) const;

    // The first record with `reply_tag` decoded by `decode(hv::bytes::Bytes)`, which checks its
    // own minimum length; no such record raises 1006.
    template <class Decode>
    auto RunAndDecode(const PacketBuilder& build, std::uint16_t reply_tag, Decode&& decode) const {
        const std::vector<ReplyPacket> replies = Run(build);
        const Command& answer = AnswerRecord(replies, reply_tag);
        return std::forward<Decode>(decode)(hv::bytes::Bytes(answer.data));
    }

    // ---- Command families ----
#if __has_include("commands/maintenance.inc")
#include "commands/maintenance.inc"
#endif
#if __has_include("commands/status_commands.inc")
#include "commands/status_commands.inc"
#endif
#if __has_include("commands/realtime_commands.inc")
#include "commands/realtime_commands.inc"
#endif
#if __has_include("commands/adjustment_commands.inc")
#include "commands/adjustment_commands.inc"
#endif
#if __has_include("commands/time_commands.inc")
#include "commands/time_commands.inc"
#endif
#if __has_include("commands/log_commands.inc")
#include "commands/log_commands.inc"
#endif
#if __has_include("commands/network_commands.inc")
#include "commands/network_commands.inc"
#endif
#if __has_include("commands/eeprom_commands.inc")
#include "commands/eeprom_commands.inc"
#endif
#if __has_include("commands/identity_commands.inc")
#include "commands/identity_commands.inc"
#endif

  private:
    Printer& printer_;
    SteadyNow now_;
};

}  // namespace HvBidi
