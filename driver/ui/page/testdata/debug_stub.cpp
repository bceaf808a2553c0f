// Stands in for the outside debug dialog: copies what it is given into the block it edits.
#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void OVZNDebugDlg(void* block,
                                                                    const std::int32_t* info,
                                                                    const void* record) {
    auto* out = static_cast<unsigned char*>(block);
    // The block's size field stays; the information block and the record's first bytes follow.
    std::memcpy(out + 4, info, 8 * sizeof(std::int32_t));
    std::memcpy(out + 4 + 8 * sizeof(std::int32_t), static_cast<const unsigned char*>(record) + 399,
                3);
}
