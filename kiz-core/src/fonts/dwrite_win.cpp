#include <kiz_core/fonts/dwrite.hpp>

#include <windows.h>

#include <dwrite_2.h>
#include <dwrite_3.h>

#include <string>
#include <vector>

namespace kiz_core::fonts {

namespace {

// A COM reference released on destruction.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* get() const noexcept { return p_; }
  T** put() noexcept { return &p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  T* release() noexcept { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

class DWriteCollection final : public FontCollection {
 public:
  explicit DWriteCollection(IDWriteFontCollection* c) : collection_(c) { collection_->AddRef(); }
  ~DWriteCollection() override { collection_->Release(); }

  IDWriteFontCollection* get() const noexcept { return collection_; }

  std::optional<FontRatios> find_family_ratios(std::string_view family, std::uint16_t weight,
                                               bool italic) override {
    const ComRef<IDWriteFont> font = first_matching_font(family, weight, italic);
    if (!font) return std::nullopt;
    DWRITE_FONT_METRICS m{};
    font->GetMetrics(&m);
    const float u = m.designUnitsPerEm == 0 ? 1.0f : static_cast<float>(m.designUnitsPerEm);
    FontRatios r;
    r.ascent = m.ascent / u;
    r.descent = m.descent / u;
    r.cap_height = m.capHeight == 0 ? 0.7f : m.capHeight / u;
    r.x_height = m.xHeight == 0 ? 0.5f : m.xHeight / u;
    return r;
  }

  bool has_characters(std::string_view family, std::uint16_t weight, bool italic,
                      std::u32string_view sample) override {
    const ComRef<IDWriteFont> font = first_matching_font(family, weight, italic);
    if (!font) return false;
    for (const char32_t c : sample) {
      BOOL has = FALSE;
      if (FAILED(font->HasCharacter(static_cast<UINT32>(c), &has)) || !has) return false;
    }
    return true;
  }

 private:
  // first_matching_font: the face of `family` for the weight, normal
  // stretch and the style; null when the family is missing or a call fails.
  ComRef<IDWriteFont> first_matching_font(std::string_view family, std::uint16_t weight,
                                          bool italic) const {
    const std::wstring name = wide(family);
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(collection_->FindFamilyName(name.c_str(), &index, &exists)) || !exists) return {};
    ComRef<IDWriteFontFamily> font_family;
    if (FAILED(collection_->GetFontFamily(index, font_family.put())) || !font_family) return {};
    IDWriteFont* font = nullptr;
    if (FAILED(font_family->GetFirstMatchingFont(
            static_cast<DWRITE_FONT_WEIGHT>(weight), DWRITE_FONT_STRETCH_NORMAL,
            italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &font))) {
      return {};
    }
    return ComRef<IDWriteFont>(font);
  }

  IDWriteFontCollection* collection_;
};

class DWriteFallback final : public FontFallback {
 public:
  explicit DWriteFallback(IDWriteFontFallback* f) : fallback_(f) {}
  ~DWriteFallback() override { fallback_->Release(); }
  IDWriteFontFallback* get() const noexcept { return fallback_; }

 private:
  IDWriteFontFallback* fallback_;
};

class DWriteFallbackFactory final : public FontFallbackFactory {
 public:
  explicit DWriteFallbackFactory(IDWriteFactory2* f) : factory_(f) { factory_->AddRef(); }
  ~DWriteFallbackFactory() override { factory_->Release(); }

  std::shared_ptr<FontFallback> make_fallback(std::span<const FallbackEntry> entries,
                                              FontCollection* app_fonts) override {
    auto builder = create_font_fallback_builder(factory_);
    if (!builder) return nullptr;
    ComRef<IDWriteFontFallbackBuilder> b(*builder);
    IDWriteFontCollection* app = nullptr;
    if (auto* d = dynamic_cast<DWriteCollection*>(app_fonts)) app = d->get();
    const DWRITE_UNICODE_RANGE all{0x0000, 0x10FFFF};
    std::vector<DWRITE_UNICODE_RANGE> ranges;
    for (const FallbackEntry& entry : entries) {
      const std::wstring name = wide(entry.family);
      const WCHAR* names[] = {name.c_str()};
      ranges.clear();
      for (const UnicodeRange& r : entry.ranges) ranges.push_back({r.first, r.last});
      if (ranges.empty()) ranges.push_back(all);
      if (FAILED(b->AddMapping(ranges.data(), static_cast<UINT32>(ranges.size()), names, 1,
                               entry.from_app_fonts ? app : nullptr, nullptr, nullptr, 1.0f))) {
        return nullptr;
      }
    }
    // The system's own fallback goes last; without it the chain still works.
    ComRef<IDWriteFontFallback> system;
    if (SUCCEEDED(factory_->GetSystemFontFallback(system.put())) && system) {
      (void)b->AddMappings(system.get());
    }
    ComRef<IDWriteFontFallback> made;
    if (FAILED(b->CreateFontFallback(made.put())) || !made) return nullptr;
    return std::make_shared<DWriteFallback>(made.release());
  }

 private:
  IDWriteFactory2* factory_;
};

}  // namespace

std::shared_ptr<FontCollection> dwrite_collection(IDWriteFontCollection* collection) {
  if (!collection) return nullptr;
  return std::make_shared<DWriteCollection>(collection);
}

std::shared_ptr<FontCollection> dwrite_app_collection(IUnknown* registered) {
  if (!registered) return nullptr;
  ComRef<IDWriteFontCollection1> collection;
  if (FAILED(registered->QueryInterface(__uuidof(IDWriteFontCollection1),
                                        reinterpret_cast<void**>(collection.put()))) ||
      !collection) {
    return nullptr;
  }
  return std::make_shared<DWriteCollection>(collection.get());
}

std::shared_ptr<FontFallbackFactory> dwrite_fallback_factory(IDWriteFactory2* factory) {
  if (!factory) return nullptr;
  return std::make_shared<DWriteFallbackFactory>(factory);
}

std::expected<IDWriteFontFallbackBuilder*, std::int32_t> create_font_fallback_builder(
    IDWriteFactory2* factory) {
  IDWriteFontFallbackBuilder* builder = nullptr;
  const HRESULT hr = factory->CreateFontFallbackBuilder(&builder);
  if (FAILED(hr)) return std::unexpected(static_cast<std::int32_t>(hr));
  if (!builder) return std::unexpected(static_cast<std::int32_t>(E_POINTER));
  return builder;
}

IDWriteFontFallback* dwrite_fallback_object(const FontFallback* fallback) {
  if (const auto* d = dynamic_cast<const DWriteFallback*>(fallback)) return d->get();
  return nullptr;
}

}  // namespace kiz_core::fonts
