// The fuzzer's bytes read from the front, as a small program: each call
// takes the next byte(s), and an exhausted input reads as zeros, so that
// every byte string decodes to some call and short strings to simple ones.
#ifndef LABELMEX_FUZZ_BYTE_READER_H
#define LABELMEX_FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class byte_reader {
public:
    byte_reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    // `count` raw bytes into `out`, zero-filled past the end of the input.
    void bytes(void* out, std::size_t count)
    {
        const std::size_t available = position_ < size_ ? size_ - position_ : 0;
        const std::size_t taken = count < available ? count : available;
        if (taken > 0) std::memcpy(out, data_ + position_, taken);
        std::memset(static_cast<uint8_t*>(out) + taken, 0, count - taken);
        position_ += taken;
    }
    bool exhausted() const { return position_ >= size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

#endif
