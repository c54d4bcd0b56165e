// What every harness shares: a reader that takes the fuzzer's bytes as a sequence of small
// values, and the check that stops the run when a promise of the code under test is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken invariant is a finding like a crash: the fuzzer saves the input, the corpus replay
// fails.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

// Takes values from the front of the input; past its end every value reads as zero and
// every text as empty, so a short input is still a complete case.
class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

  bool empty() const { return m_at >= m_size; }
  size_t left() const { return m_size - m_at; }

  uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
  uint32_t u32() { return uint32_t(u16()) << 16 | u16(); }
  bool bit() { return u8() & 1; }
  // A value in 0..limit-1 (0 when limit is 0).
  unsigned below(unsigned limit) { return limit ? u8() % limit : 0; }

  // Up to `count` bytes, fewer at the end of the input.
  std::string_view bytes(size_t count) {
    const size_t n = count < left() ? count : left();
    std::string_view out(reinterpret_cast<const char *>(m_data + m_at), n);
    m_at += n;
    return out;
  }
  // A text whose length is the next byte.
  std::string_view shortText() { return bytes(u8()); }
  // A text up to the next NUL byte (or the end), for inputs that read as lines of text.
  std::string_view untilNul() {
    size_t end = m_at;
    while (end < m_size && m_data[end] != 0) ++end;
    std::string_view out(reinterpret_cast<const char *>(m_data + m_at), end - m_at);
    m_at = end < m_size ? end + 1 : end;
    return out;
  }
  std::string_view rest() { return bytes(left()); }

 private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_at = 0;
};
