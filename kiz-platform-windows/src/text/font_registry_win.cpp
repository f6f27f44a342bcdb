#include <kiz_platform_windows/text/font_registry.hpp>

#include <kiz_platform_windows/com.hpp>

#include <dwrite_3.h>

#include <atomic>
#include <fmt/core.h>
#include <mutex>
#include <utility>
#include <vector>

#include <kiz_core/fonts/dwrite.hpp>
#include <kiz_platform_windows/text/font_names.hpp>

namespace kiz_platform_windows::text {

using com::ComPtr;

struct FontRegistry::State {
  mutable std::mutex mutex;
  ComPtr<IDWriteInMemoryFontFileLoader> loader;
  ComPtr<IDWriteFactory5> loader_factory;  // the factory the loader is registered with
  std::vector<std::pair<std::uint64_t, ComPtr<IDWriteFontFile>>> fonts;
  ComPtr<IDWriteFontCollection1> collection;
  std::atomic<std::uint64_t> generation{0};
};

FontRegistry::FontRegistry() : state_(std::make_unique<State>()) {}

FontRegistry::~FontRegistry() {
  if (state_->loader && state_->loader_factory) {
    (void)state_->loader_factory->UnregisterFontFileLoader(state_->loader.Get());
  }
}

std::shared_ptr<FontRegistry> FontRegistry::process() {
  static const std::shared_ptr<FontRegistry> registry = std::make_shared<FontRegistry>();
  return registry;
}

std::uint64_t FontRegistry::generation() const {
  return state_->generation.load(std::memory_order_acquire);
}

std::shared_ptr<kiz_core::fonts::FontCollection> FontRegistry::collection() const {
  std::lock_guard lock(state_->mutex);
  return kiz_core::fonts::dwrite_app_collection(state_->collection.Get());
}

IDWriteFontCollection* FontRegistry::dwrite_collection() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->collection) return nullptr;
  IDWriteFontCollection* out = nullptr;
  if (FAILED(state_->collection->QueryInterface(__uuidof(IDWriteFontCollection),
                                                reinterpret_cast<void**>(&out)))) {
    return nullptr;
  }
  return out;
}

std::size_t FontRegistry::font_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->fonts.size();
}

std::expected<void, std::string> FontRegistry::register_font(IDWriteFactory2* factory,
                                                             std::span<const std::uint8_t> bytes) {
  // 1-2. A font with a family name.
  if (auto name = font_family_name(bytes); !name) return std::unexpected(std::move(name.error()));
  // 3. Fonts from memory need IDWriteFactory5.
  ComPtr<IDWriteFactory5> factory5;
  if (!factory || FAILED(factory->QueryInterface(__uuidof(IDWriteFactory5),
                                                 reinterpret_cast<void**>(factory5.GetAddressOf())))) {
    return std::unexpected(std::string("custom fonts need Windows 10 1703 or later"));
  }
  // 4. The content hash tells a second registration of the same bytes.
  const std::uint64_t hash = font_content_hash(bytes);
  std::lock_guard lock(state_->mutex);
  for (const auto& [known, file] : state_->fonts) {
    if (known == hash) return {};
  }
  // 5-6. The loader, made and registered once.
  if (!state_->loader) {
    ComPtr<IDWriteInMemoryFontFileLoader> loader;
    HRESULT hr = factory5->CreateInMemoryFontFileLoader(loader.GetAddressOf());
    if (SUCCEEDED(hr)) hr = factory5->RegisterFontFileLoader(loader.Get());
    if (FAILED(hr)) return std::unexpected(com::hresult_text(hr));
    state_->loader = loader;
    state_->loader_factory = factory5;
  }
  // 7. DirectWrite keeps its own copy of the bytes (no owner object).
  ComPtr<IDWriteFontFile> file;
  HRESULT hr = state_->loader->CreateInMemoryFontFileReference(
      factory5.Get(), bytes.data(), static_cast<UINT32>(bytes.size()), nullptr, file.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(com::hresult_text(hr));
  // 8-10. A new set of every registered file, the new one first.
  ComPtr<IDWriteFontSetBuilder1> builder1;
  hr = factory5->CreateFontSetBuilder(builder1.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(com::hresult_text(hr));
  hr = builder1->AddFontFile(file.Get());
  if (FAILED(hr)) return std::unexpected(fmt::format("font rejected: {}", com::hresult_text(hr)));
  for (const auto& [known, registered] : state_->fonts) (void)builder1->AddFontFile(registered.Get());
  ComPtr<IDWriteFontSet> set;
  hr = builder1->CreateFontSet(set.GetAddressOf());
  ComPtr<IDWriteFontCollection1> collection;
  if (SUCCEEDED(hr)) hr = factory5->CreateFontCollectionFromFontSet(set.Get(), collection.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(com::hresult_text(hr));
  // 11. Now the registration counts.
  state_->fonts.emplace_back(hash, file);
  state_->collection = collection;
  state_->generation.fetch_add(1, std::memory_order_acq_rel);
  return {};
}

}  // namespace kiz_platform_windows::text
