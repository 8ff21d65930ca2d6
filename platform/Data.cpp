#include "platform/Data.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const uint8_t kNoBytes[1] = {0};

struct Mapping {
    void* address = nullptr;
    size_t length = 0;
    ~Mapping() {
        if (address) munmap(address, length);
    }
};
}  // namespace

Data::Data(std::vector<uint8_t> bytes) {
    auto storage = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    bytes_ = storage->empty() ? kNoBytes : storage->data();
    length_ = storage->size();
    owner_ = std::move(storage);
}

Data::Data(const void* bytes, size_t length)
    : Data(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes),
                                static_cast<const uint8_t*>(bytes) + length)) {}

Data Data::wrap(std::shared_ptr<const void> owner, const uint8_t* bytes, size_t length) {
    Data d;
    d.owner_ = owner ? std::move(owner) : std::make_shared<int>(0);
    d.bytes_ = bytes ? bytes : kNoBytes;
    d.length_ = bytes ? length : 0;
    return d;
}

Data Data::mapFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    if (st.st_size == 0) {
        ::close(fd);
        return Data(std::vector<uint8_t>{});
    }
    void* address = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return {};
    auto mapping = std::make_shared<Mapping>();
    mapping->address = address;
    mapping->length = static_cast<size_t>(st.st_size);
    return wrap(mapping, static_cast<const uint8_t*>(address), mapping->length);
}

Data Data::subdata(size_t offset, size_t length) const {
    if (isNull()) return {};
    if (offset > length_) offset = length_;
    if (length > length_ - offset) length = length_ - offset;
    return wrap(owner_, bytes_ + offset, length);
}

bool operator==(const Data& a, const Data& b) noexcept {
    if (a.isNull() != b.isNull()) return false;
    return a.length_ == b.length_ && (a.length_ == 0 || std::memcmp(a.bytes_, b.bytes_, a.length_) == 0);
}
