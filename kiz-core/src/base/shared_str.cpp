#include <kiz_core/base/shared_str.hpp>

#include <cstring>
#include <new>
#include <ostream>

namespace kiz_core::base {

SharedStr SharedStr::copy(std::string_view text) {
  // The record is the count followed by the bytes.
  void* block = ::operator new(sizeof(Header) + text.size());
  Header* header = ::new (block) Header{1};
  char* bytes = reinterpret_cast<char*>(header + 1);
  if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
  return SharedStr(bytes, (text.size() << 1) | 1);
}

SharedStr SharedStr::from_string(std::string text) { return copy(text); }

void SharedStr::release() noexcept {
  Header* h = header();
  // acq_rel rather than release plus a fence: the same order, and visible to
  // ThreadSanitizer.
  if (h->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~Header();
    ::operator delete(h);
  }
}

std::ostream& operator<<(std::ostream& out, const SharedStr& s) { return out << s.view(); }

}  // namespace kiz_core::base
