// SNMP peers for tests: Debian's snmpd on a loopback UDP port serving chosen objects, and a tiny
// agent that answers with errors, wrong types or not at all.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.h"

namespace hvtest {

// The snmpd program, or an empty path when it is not installed.
std::filesystem::path SnmpdProgram();

// snmpd serving octet-string objects (override directives, numeric identifiers) for one read
// community on 127.0.0.1 at a free port. Its configuration and persistent folder live in a
// private temporary folder; nothing else is read.
class Snmpd {
  public:
    struct Object {
        std::string oid;    // numeric
        std::string value;  // bytes of the octet string
    };
    // Throws std::runtime_error when it does not start listening within a few seconds.
    Snmpd(std::vector<Object> objects, std::string community = "public");
    ~Snmpd();
    Snmpd(const Snmpd&) = delete;
    Snmpd& operator=(const Snmpd&) = delete;

    std::uint16_t port() const { return port_; }
    static constexpr const char* kAddress = "127.0.0.1";

  private:
    std::filesystem::path folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A UDP agent on a loopback address (127.0.0.1 unless given) that answers every GetRequest in
// one chosen way.
class FakeSnmpAgent {
  public:
    enum class Answer {
        kSilence,         // never answers
        kNoSuchObject,    // the binding holds noSuchObject
        kInteger,         // the binding holds INTEGER 7
        kErrorStatus,     // error status genErr (5), the binding an octet string
        kOctetString,     // the binding holds `text`
        kWrongRequestId,  // an octet string under another request id
        kTrap,            // an SNMPv2 trap with the request id, not a response
        kOtherSource,     // a proper answer, but sent from another port
    };
    explicit FakeSnmpAgent(Answer answer, std::string text = "MDL:fake;",
                           const std::string& address = "127.0.0.1");
    ~FakeSnmpAgent();
    FakeSnmpAgent(const FakeSnmpAgent&) = delete;
    FakeSnmpAgent& operator=(const FakeSnmpAgent&) = delete;

    std::uint16_t port() const { return port_; }
    int requests() const { return requests_.load(); }
    std::string last_community() const;

  private:
    void Run();
    Answer answer_;
    std::string text_;
    hv::UniqueFd fd_;
    hv::UniqueFd other_fd_;  // the socket of kOtherSource
    hv::UniqueFd stop_fd_;
    std::uint16_t port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string community_;
    std::thread thread_;
};

// Answers the device-id query the library sends to a fake printer's address at once with
// noSuchObject, as a printer without that object does, so that an exchange never waits out the
// SNMP tries; the SNMP port setting of the current test root points at it.
class NoDeviceIdAgent {
  public:
    explicit NoDeviceIdAgent(const std::string& printer_address);

  private:
    FakeSnmpAgent agent_;
};

}  // namespace hvtest
