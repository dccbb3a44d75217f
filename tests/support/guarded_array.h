// A host-owned array with guard values on both sides, so a write past either end shows.
#ifndef QAE_TEST_GUARDED_ARRAY_H
#define QAE_TEST_GUARDED_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qae_test {

template <typename T> class Guarded {
public:
    static constexpr size_t GUARD_LEN = 4;

    explicit Guarded(const std::vector<T>& values)
        : store_(values.size() + 2 * GUARD_LEN, Guard()), size_(values.size())
    {
        // The store starts as guards throughout and only its middle is overwritten: three values
        // make 11 elements, with the values at indices 4 to 6.
        std::copy(values.begin(), values.end(), store_.begin() + GUARD_LEN);
    }
    T* Data()
    {
        return store_.data() + GUARD_LEN;
    }
    std::vector<T> Values() const
    {
        return {store_.begin() + GUARD_LEN, store_.begin() + static_cast<std::ptrdiff_t>(GUARD_LEN + size_)};
    }
    // False once an element of either guard run has changed; for an empty array the two runs
    // adjoin.
    bool GuardsIntact() const
    {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](T v) { return v == Guard(); });
        };
        return intact(store_.begin(), store_.begin() + GUARD_LEN) && intact(store_.end() - GUARD_LEN, store_.end());
    }

private:
    static T Guard()
    {
        // The cast fits the pattern to T, so a uint8_t guard is 0xA5; filling and checking both
        // use this value.
        return static_cast<T>(0xA5A5A5A5u);
    }
    std::vector<T> store_;
    size_t size_;
};

} // namespace qae_test

#endif
