#pragma once
// State streams for the test host: they move at most `step` bytes per call,
// the way a host's stream may, and can be told to fail.

#include "ClapAbi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace clapt {
struct ByteWriter {
    explicit ByteWriter(std::size_t stepBytes = 1, bool failing = false) : step(stepBytes), fail(failing) {
        stream.ctx = this;
        stream.write = [](const gvclap::OStream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
            auto& self = *static_cast<ByteWriter*>(s->ctx);
            if (self.fail)
                return -1;
            const auto n = std::min<std::uint64_t>(size, self.step);
            const auto* p = static_cast<const std::uint8_t*>(buffer);
            self.bytes.insert(self.bytes.end(), p, p + n);
            return static_cast<std::int64_t>(n);
        };
    }
    std::size_t step;
    bool fail;
    std::vector<std::uint8_t> bytes;
    gvclap::OStream stream{};
};

struct ByteReader {
    explicit ByteReader(std::vector<std::uint8_t> data, std::size_t stepBytes = 1, bool failing = false)
        : bytes(std::move(data)), step(stepBytes), fail(failing) {
        stream.ctx = this;
        stream.read = [](const gvclap::IStream* s, void* buffer, std::uint64_t size) -> std::int64_t {
            auto& self = *static_cast<ByteReader*>(s->ctx);
            if (self.fail)
                return -1;
            const auto n = std::min<std::uint64_t>({size, self.step, self.bytes.size() - self.pos});
            if (n > 0)
                std::memcpy(buffer, self.bytes.data() + self.pos, n);
            self.pos += n;
            return static_cast<std::int64_t>(n);
        };
    }
    std::vector<std::uint8_t> bytes;
    std::size_t step;
    bool fail;
    std::size_t pos = 0;
    gvclap::IStream stream{};
};

// The 32-bit id a CLAP host sees for a parameter ID string (h = 31 h + c).
inline gvclap::Id hashOf(const char* text) {
    std::uint32_t h = 0;
    for (; *text != 0; ++text)
        h = 31u * h + static_cast<unsigned char>(*text);
    return h;
}
// A Gravlin state stream is a small header (magic number, little-endian length of the XML
// text), the XML text and a closing zero. These take the text out and wrap a text again.
inline std::string stateXml(const std::vector<std::uint8_t>& state) {
    return state.size() > 9 ? std::string(state.begin() + 8, state.end() - 1) : std::string();
}

inline std::vector<std::uint8_t> stateBytes(const std::string& xml) {
    std::vector<std::uint8_t> out{0x56, 0x43, 0x32, 0x21};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(xml.size() >> (8 * i)));
    out.insert(out.end(), xml.begin(), xml.end());
    out.push_back(0);
    return out;
}
}  // namespace clapt
