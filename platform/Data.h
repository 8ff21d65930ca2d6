#pragma once
// An immutable run of bytes that shares its storage: a memory-mapped file, a
// buffer of its own, or a slice of another Data. Copies are cheap and keep the
// storage alive, so a slice never outlives the bytes it points into.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Data {
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes);
    Data(const void* bytes, size_t length);  // copies
    static Data fromString(std::string_view s) { return Data(s.data(), s.size()); }
    // Wraps bytes owned by someone else; `owner` keeps them alive.
    static Data wrap(std::shared_ptr<const void> owner, const uint8_t* bytes, size_t length);
    // Maps a whole file read-only; empty optional-like Data with isNull() when it cannot be read.
    static Data mapFile(const std::string& path);

    const uint8_t* bytes() const noexcept { return bytes_; }
    size_t length() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    // A Data that refers to nothing (a failed read), as opposed to an empty one.
    bool isNull() const noexcept { return !owner_; }
    explicit operator bool() const noexcept { return !isNull(); }

    // A view of [offset, offset + length) sharing this storage; the range is clipped.
    Data subdata(size_t offset, size_t length) const;
    std::vector<uint8_t> toVector() const { return {bytes_, bytes_ + length_}; }
    std::string_view view() const noexcept {
        return {reinterpret_cast<const char*>(bytes_), length_};
    }

    // Same storage and range: the "same object" for callers that ask for identity.
    bool isSameAs(const Data& o) const noexcept {
        return owner_ == o.owner_ && bytes_ == o.bytes_ && length_ == o.length_;
    }
    friend bool operator==(const Data& a, const Data& b) noexcept;

private:
    std::shared_ptr<const void> owner_;
    const uint8_t* bytes_ = nullptr;
    size_t length_ = 0;
};
