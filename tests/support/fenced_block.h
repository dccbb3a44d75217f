// Host memory flush against an inaccessible page, with another one before it: a read or write
// past either end faults at once, in every build, not only under AddressSanitizer.
#ifndef QAE_TEST_FENCED_BLOCK_H
#define QAE_TEST_FENCED_BLOCK_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class FencedBlock {
public:
    // The block starts on a multiple of `align`; give the alignment of what it holds, so that it
    // ends flush against the trailing fence whenever its size is a multiple of that alignment.
    explicit FencedBlock(size_t bytes, size_t align = alignof(std::max_align_t)) : bytes_(bytes)
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        inner_ = (bytes + page_ - 1) / page_ * page_;
        if (inner_ == 0) {
            inner_ = page_;
        }
        total_ = inner_ + 2 * page_;
        void* base = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            return;
        }
        base_ = static_cast<unsigned char*>(base);
        mprotect(base_ + page_, inner_, PROT_READ | PROT_WRITE);
        const size_t offset = (inner_ - bytes) / align * align;
        data_ = base_ + page_ + offset;
        std::memset(data_, 0, bytes);
    }
    ~FencedBlock()
    {
        if (base_ != nullptr) {
            munmap(base_, total_);
        }
    }
    FencedBlock(const FencedBlock&) = delete;
    FencedBlock& operator=(const FencedBlock&) = delete;

    bool Ok() const
    {
        return data_ != nullptr;
    }
    void* Data() const
    {
        return data_;
    }
    template <typename T> T* As() const
    {
        return static_cast<T*>(static_cast<void*>(data_));
    }
    size_t Bytes() const
    {
        return bytes_;
    }
    // Read-only: a write into the block faults too.
    void SetReadOnly(bool readOnly)
    {
        mprotect(base_ + page_, inner_, readOnly ? PROT_READ : PROT_READ | PROT_WRITE);
    }

private:
    size_t bytes_ = 0;
    size_t page_ = 0;
    size_t inner_ = 0;
    size_t total_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
};

#endif
