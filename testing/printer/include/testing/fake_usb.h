// The fake printer on "USB": a raw-mode pseudo-terminal standing for the printer's device node,
// served with bare command packets, and a builder of the sysfs entries that describe it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "testing/fake_printer.h"

namespace hvtest {

// A fake sysfs tree and device folder: one printer-class interface per entry.
class FakeSysfs {
  public:
    struct Endpoint {
        std::uint8_t address = 0;
        std::uint16_t max_packet = 0;
    };
    struct Entry {
        std::string name = "lp0";
        std::uint16_t vendor = 0x1A2B;
        std::uint16_t product = 0x0009;
        std::optional<std::string> serial = "HV0001";
        std::vector<Endpoint> endpoints = {{0x01, 512}, {0x81, 512}};
        std::optional<std::string> ieee1284_id;  // none: the attribute is missing
        std::filesystem::path node_target;       // what the device node points at; empty: no node
    };

    // Builds under `root` the folders "sys" and "dev".
    explicit FakeSysfs(std::filesystem::path root);

    const std::filesystem::path& sysfs_root() const { return sysfs_; }
    const std::filesystem::path& dev_root() const { return dev_; }

    void Add(const Entry& entry);
    // The device node goes (the interface stays listed), or the whole entry.
    void RemoveNode(const std::string& name);
    void Remove(const std::string& name);

  private:
    std::filesystem::path sysfs_;
    std::filesystem::path dev_;
};

// A printer behind a pseudo-terminal: it reads bare command packets written to the terminal and
// answers from its script with the same faults as on the network. A fault that closes the
// connection closes the terminal's master side: the device has gone away.
class FakeUsbPrinter {
  public:
    // raw_sink: every byte is only recorded (a raw print job), nothing is parsed or answered.
    explicit FakeUsbPrinter(bool raw_sink = false);
    ~FakeUsbPrinter();
    FakeUsbPrinter(const FakeUsbPrinter&) = delete;
    FakeUsbPrinter& operator=(const FakeUsbPrinter&) = delete;

    // The terminal's path, to be named by a device node.
    const std::filesystem::path& node() const { return node_; }

    Script& script() { return script_; }
    void On(std::uint16_t request_tag, Reply reply) { script_.On(request_tag, std::move(reply)); }
    void FaultNext(Fault fault) { script_.FaultNext(std::move(fault)); }
    // Stops serving and reading: what is written stays in the terminal's buffer.
    void Pause();

    std::vector<Request> requests() const;
    std::vector<std::string> errors() const;
    Bytes received() const;  // every byte read, in raw-sink mode
    // Waits until at least `count` bytes were received (raw sink) or `limit` has passed.
    bool WaitReceived(std::size_t count, Milliseconds limit = Milliseconds(5000)) const;
    // Closes the master side now.
    void CloseMaster();

  private:
    void Serve();
    void Error(std::string text);
    // Reads one bare packet (leading zero bytes skipped); false at the end or on a broken one.
    bool ReadPacket(PeerConnection& connection, Bytes& packet);

    Script script_;
    bool raw_sink_;
    hv::UniqueFd master_;
    hv::UniqueFd slave_;  // kept open so that the terminal lives while nobody else has it open
    hv::UniqueFd stop_fd_;
    std::filesystem::path node_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::string> errors_;
    Bytes received_;
    mutable std::condition_variable received_changed_;
    std::atomic<bool> paused_{false};
    std::thread thread_;
};

}  // namespace hvtest
