// Fixed byte records described by field: where each field lies, and compile-time checks that a
// record's fields tile it or lie in order inside it. The byte order is the record format's own.
#pragma once

#include <cstddef>

namespace hv::record {

struct Field {
    std::size_t offset;
    std::size_t size;
    constexpr std::size_t end() const { return offset + size; }
};

// A table's entry is a field, or names one as its `field`.
constexpr const Field& FieldOf(const Field& f) {
    return f;
}
template <class Entry>
requires requires(const Entry& e) {
    e.field;
}
constexpr const Field& FieldOf(const Entry& e) {
    return e.field;
}

// True when the fields follow one another without gap or overlap from `begin` to `end`.
template <class Entry, std::size_t N>
constexpr bool Tiles(const Entry (&fields)[N], std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (const Entry& e : fields) {
        const Field& f = FieldOf(e);
        if (f.offset != at || f.size == 0) {
            return false;
        }
        at = f.end();
    }
    return at == end;
}

// True when the fields lie in order, apart, inside [begin, end).
template <class Entry, std::size_t N>
constexpr bool InOrderWithin(const Entry (&fields)[N], std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (const Entry& e : fields) {
        const Field& f = FieldOf(e);
        if (f.offset < at || f.size == 0 || f.end() > end) {
            return false;
        }
        at = f.end();
    }
    return true;
}

}  // namespace hv::record

// A record's fields declared once, as a list LIST(X) of X(constant, offset, size[, more]) in
// record order: HV_RECORD_FIELDS(LIST) makes each a constant Field and lists them all, in that
// order, as kAll. What follows the size is for other walks of the same list (the print-data
// writer's engine member, say) and is ignored here.
#define HV_RECORD_FIELD_CONSTANT(name, offset, size, ...) \
    inline constexpr ::hv::record::Field name{offset, size};
#define HV_RECORD_FIELD_ENTRY(name, ...) name,
#define HV_RECORD_FIELDS(LIST)     \
    LIST(HV_RECORD_FIELD_CONSTANT) \
    inline constexpr ::hv::record::Field kAll[] = {LIST(HV_RECORD_FIELD_ENTRY)};
